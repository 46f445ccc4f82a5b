"""The published model files, pinned by package version and sha256."""

from dataclasses import dataclass


@dataclass(frozen=True)
class Package:
    name: str
    version: str
    licence: str

    @property
    def package_id(self) -> str:
        return f"{self.name}@{self.version}"


@dataclass(frozen=True)
class ModelFile:
    package: Package
    file: str
    size: int
    sha256: str
    constant: str  # C++ descriptor name
    output: str  # generated source, in fx/nn/models/


SELFIE = Package("@mediapipe/selfie_segmentation", "0.1.1675465747", "Apache-2.0")
FACE = Package("@mediapipe/face_detection", "0.4.1657300184", "Apache-2.0")

MODELS = (
    ModelFile(
        SELFIE,
        "selfie_segmentation.tflite",
        249024,
        "8d13b7fae74af625c641226813616a2117bd6bca19eb3b75574621fc08557f27",
        "kSegSquareModel",
        "seg_square_model.cpp",
    ),
    ModelFile(
        SELFIE,
        "selfie_segmentation_landscape.tflite",
        249792,
        "4aafe6223bb8dac6fac8ca8ed56852870a33051ef3f6238822d282a109962894",
        "kSegLandscapeModel",
        "seg_landscape_model.cpp",
    ),
    ModelFile(
        FACE,
        "face_detection_short_range.tflite",
        229032,
        "3bc182eb9f33925d9e58b5c8d59308a760f4adea8f282370e428c51212c26633",
        "kFaceModel",
        "face_model.cpp",
    ),
)

PACKAGES = (SELFIE, FACE)
