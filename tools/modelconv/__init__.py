"""Converts the published segmentation and face models into compiled-in descriptors."""
