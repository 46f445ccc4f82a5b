#!/usr/bin/env python3
"""Converts the published segmentation and face-detection models into the
compiled-in network descriptors of fx/nn/models/.

Usage: tools/convert-models.py [--out DIR] [--packages DIR]

Fetches the pinned npm packages (or reads their tarballs from --packages),
checks every file's sha256 and structure, and writes one C++ source per network
and a header of the figures each network must come to (model_facts.h).
Exit status: 0 written, 1 a model is not as expected, 3 the npm registry could
not be reached.
"""

import argparse
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean

from modelconv import expectations
from modelconv.emit_cpp import render
from modelconv.emit_facts import HEADER, render_facts
from modelconv.errors import ConversionError
from modelconv.fetch import RegistryUnreachable, npm_pack, read_model_file
from modelconv.lowering import lower
from modelconv.sources import MODELS, PACKAGES
from modelconv.tflite import read_model

TOOL = "tools/convert-models.py"
REPO = Path(__file__).resolve().parent.parent
EXIT_UNREACHABLE = 3


def convert_all(tarballs: Path) -> dict:
    networks = {}
    for model in MODELS:
        data = read_model_file(model, tarballs)
        net = lower(read_model(data, model.file))
        expectations.check(model.constant, net)
        networks[model.constant] = net
    expectations.check_same_structure(
        networks["kSegSquareModel"], networks["kSegLandscapeModel"]
    )
    return networks


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=REPO / "fx" / "nn" / "models")
    parser.add_argument("--packages", type=Path, help="folder with the npm tarballs already packed")
    args = parser.parse_args()
    try:
        with tempfile.TemporaryDirectory() as scratch:
            tarballs = args.packages
            if tarballs is None:
                tarballs = Path(scratch)
                npm_pack(PACKAGES, tarballs)
            networks = convert_all(tarballs)
    except RegistryUnreachable as e:
        print(f"convert_models: the npm registry cannot be reached: {e}", file=sys.stderr)
        return EXIT_UNREACHABLE
    except ConversionError as e:
        print(f"convert_models: {e}", file=sys.stderr)
        return 1
    args.out.mkdir(parents=True, exist_ok=True)
    for model in MODELS:
        path = args.out / model.output
        path.write_text(render(model, networks[model.constant], TOOL), encoding="utf-8")
        print(f"wrote {path}")
    path = args.out / HEADER
    path.write_text(render_facts([m.constant for m in MODELS], TOOL), encoding="utf-8")
    print(f"wrote {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
