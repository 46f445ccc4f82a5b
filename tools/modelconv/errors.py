"""The one error the converter raises: something in a model is not as expected."""


class ConversionError(Exception):
    """A model file differs from what the conversion relies on."""
