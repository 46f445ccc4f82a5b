#!/usr/bin/env python3
# Covers: frei0r/look_renderer.cpp, frei0r/look_parameters.cpp, frei0r/ffmpeg_host.cpp
#   (the look in ffmpeg, melt and gst-launch-1.0).
"""Renders through the quillo_mosaic filter in ffmpeg, melt and gst-launch-1.0
(found through FREI0R_PATH) and checks what a file render must give:

- agree: the bundled photo and short clips (160x96, and 400x300 and 360x288,
  sizes that are no multiple of 8 or, for ffmpeg's rows, of 16), each
  rendered by the three hosts with the default settings, give the same frames
  at the same times;
- performer: on the photo, at its own size and stretched to 400x300 and
  360x288, every host's frames show the performer where the project's
  analysis tests find him (his face) and not in the flag corner;
- repeat: the clip rendered twice by ffmpeg gives the same bytes;
- documented: the ffmpeg default line the documentation gives (--docs) holds
  every parameter and gives what no settings give, and an empty field in it
  sets that slider to 0, as the documentation says.

Usage: host_look.py --check agree|performer|repeat|documented --module-dir DIR
                    --work DIR --photo FILE [--docs FILE]
Prints what it compared; exits 1 on a failure.
"""

import argparse
import os
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from host_round_trip import (GST_ELEMENT, MODULE_NAME, ffmpeg_command, ffmpeg_chain,  # noqa: E402
                             melt_input, melt_profile, probe, run, run_host)

CLIP_FRAMES = 5
CLIP_RATE = 5
HOSTS = ("ffmpeg", "melt", "gst")

# The filter's parameters in the order hosts number them, with the kind each
# host writes them in, and gst's property names.
PARAMS = [
    ("Tile Size", "double"), ("Show", "double"), ("White Tiles", "double"),
    ("Flip Speed", "double"), ("Beat Flip", "bool"), ("Threshold", "double"),
    ("Negative", "bool"), ("Tile Color", "double"), ("Grid Lines", "double"),
    ("Scanlines", "double"), ("Mix", "double"), ("Person", "double"),
    ("Edge Soft", "double"), ("BPM", "double"), ("Seed", "double"),
]
DEFAULTS = {"Tile Size": 0.45, "Show": 0.85, "White Tiles": 0.25, "Flip Speed": 0.4,
            "Beat Flip": 0, "Threshold": 0.45, "Negative": 1, "Tile Color": 0.0,
            "Grid Lines": 0.5, "Scanlines": 0.55, "Mix": 1.0, "Person": 0.0, "Edge Soft": 0.25,
            "BPM": 0.4, "Seed": 0.0}
# Every tile shows the performer over black, in two tones, no lines: where
# the person mask is, one of the two renders (Negative on and off) is bright.
PERFORMER = {"Show": 1.0, "White Tiles": 0.0, "Tile Color": 0.5, "Grid Lines": 0.0,
             "Scanlines": 0.0, "Person": 1.0 / 3.0}
# Where the analysis tests look in the bundled photo (512 x 512, rows from
# the top): the performer's face, and the flag in the top-left corner.
PHOTO_SIZE = (512, 512)
FACE = (250, 181)
CORNER = (10, 11)


def filter_args(host, settings):
    values = dict(DEFAULTS, **settings)
    if host == "ffmpeg":
        text = "|".join(("y" if values[name] else "n") if kind == "bool" else repr(values[name])
                        for name, kind in PARAMS)
        return [f"frei0r=filter_name={MODULE_NAME}:filter_params={text}"]
    if host == "melt":
        return ["-filter", f"frei0r.{MODULE_NAME}"] + [
            f"{index}={values[name]}" for index, (name, _) in enumerate(PARAMS)]
    return [GST_ELEMENT] + [
        f"{name.lower().replace(' ', '-')}=" +
        (("true" if values[name] else "false") if kind == "bool" else repr(values[name]))
        for name, kind in PARAMS]


def render(host, source, frames, work, env, settings, tag):
    if host == "melt":
        source = melt_input(source, work, env)
    width, height, rate = probe(source)
    out = work / f"{host}-{tag}.rgba"
    out.unlink(missing_ok=True)
    if host == "ffmpeg":
        command = ffmpeg_command(source, ffmpeg_chain(filter_args(host, settings), width, height),
                                 out)
        command[-1:-1] = ["-frames:v", str(frames)]
    elif host == "melt":
        # At least two frames (a still comes as a two-frame clip); only the
        # first `frames` are compared.
        command = (["melt", "-silent", "-profile", str(melt_profile(work, width, height, rate)),
                    f"avformat:{source}", "in=0", f"out={max(frames, 2) - 1}"] +
                   filter_args(host, settings) +
                   ["-consumer", f"avformat:{out}", "f=rawvideo", "pix_fmt=rgba", "real_time=0",
                    "terminate_on_pause=1"])
    else:
        command = (["gst-launch-1.0", "-q", "filesrc", f"location={source}", "!", "decodebin",
                    "!", "videoconvert", "!", "video/x-raw,format=RGBA", "!"] +
                   filter_args(host, settings) + ["!", "filesink", f"location={out}"])
    stderr = run_host(command, env, out)
    spoken = [line for line in stderr.splitlines() if line.startswith(MODULE_NAME + ": ")]
    if spoken:
        sys.exit(f"{host}: the module spoke: {spoken}")
    data = out.read_bytes()
    size = width * height * 4
    if not data or len(data) % size:
        sys.exit(f"{host}: {len(data)} bytes written, not whole {width}x{height} frames")
    return [data[i:i + size] for i in range(0, len(data), size)][:frames], width, height


def differences(a, b):
    differing = sum(1 for x, y in zip(a, b) if x != y)
    largest = max((abs(x - y) for x, y in zip(a, b)), default=0)
    return differing, largest


# FFmpeg's frames reach the filter without a time when another filter comes
# before it (the pad a width that is no multiple of 16 takes): the module then
# takes them 1/25 s apart, which a clip at 25 frames a second makes their time.
UNTIMED_RATE = 25


def make_clip(work, env, size="160x96", rate=CLIP_RATE):
    # RGBA PNG in QuickTime: lossless, each host decodes it, and FFmpeg keeps
    # its timestamps on the way to the filter (RGB PNG reaches it without any,
    # and the module then takes frames 1/25 s apart).
    clip = work / f"clip-{size}.mov"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
         f"testsrc2=size={size}:rate={rate}", "-frames:v", str(CLIP_FRAMES), "-c:v", "png",
         "-pix_fmt", "rgba", str(clip)], env)
    return clip


def stretched_photo(work, env, photo, size):
    """The photo scaled to size (WxH), as an RGBA PNG; the photo itself for None."""
    if size is None:
        return photo
    still = work / f"photo-{size}.png"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(photo), "-vf",
         f"scale={size.replace('x', ':')}:flags=bicubic,setsar=1", "-pix_fmt", "rgba",
         str(still)], env)
    return still


def check_agree(work, env, photo):
    failures = []
    sources = (("photo", photo, 1), ("clip", make_clip(work, env), CLIP_FRAMES),
               ("400x300 clip", make_clip(work, env, "400x300"), CLIP_FRAMES),
               ("360x288 clip", make_clip(work, env, "360x288", UNTIMED_RATE), CLIP_FRAMES))
    for name, source, frames in sources:
        rendered = {host: render(host, source, frames, work, env, {}, name)[0] for host in HOSTS}
        for host in HOSTS[1:]:
            for index in range(frames):
                ours, theirs = rendered[host][index], rendered["ffmpeg"][index]
                differing, largest = differences(ours, theirs)
                print(f"{name} frame {index}: {host} against ffmpeg: {differing} bytes differ, "
                      f"largest difference {largest}")
                if differing:
                    failures.append(f"{name} frame {index}: {host} differs from ffmpeg")
    return failures


def at_size(point, width, height):
    """A point of the photo where it lies in the photo stretched to width x height."""
    return (point[0] * width // PHOTO_SIZE[0], point[1] * height // PHOTO_SIZE[1])


def mean_luma(frame, width, centre, radius=4):
    x0, y0 = centre
    total = 0
    count = 0
    for y in range(y0 - radius, y0 + radius):
        for x in range(x0 - radius, x0 + radius):
            r, g, b = frame[(y * width + x) * 4:(y * width + x) * 4 + 3]
            total += (r * 299 + g * 587 + b * 114) / 1000
            count += 1
    return total / count


def check_performer(work, env, photo):
    failures = []
    for size in (None, "400x300", "360x288"):
        still = stretched_photo(work, env, photo, size)
        for host in HOSTS:
            lit = []
            for negative in (1, 0):
                frames, width, height = render(host, still, 1, work, env,
                                               dict(PERFORMER, Negative=negative),
                                               f"{size}-negative{negative}")
                lit.append(frames[0])
            brightest = bytes(max(a, b) for a, b in zip(*lit))
            name = f"{host} at {width}x{height}"
            face = mean_luma(brightest, width, at_size(FACE, width, height))
            corner = mean_luma(brightest, width, at_size(CORNER, width, height))
            print(f"{name}: face {face:.0f}, flag corner {corner:.0f} "
                  "(brightest of the two tones)")
            if face < 150:
                failures.append(f"{name}: no performer where his face is ({face:.0f})")
            if corner > 40:
                failures.append(f"{name}: performer in the flag corner ({corner:.0f})")
    return failures


def check_repeat(work, env):
    clip = make_clip(work, env)
    first = render("ffmpeg", clip, CLIP_FRAMES, work, env, {}, "first")[0]
    second = render("ffmpeg", clip, CLIP_FRAMES, work, env, {}, "second")[0]
    same = sum(1 for a, b in zip(first, second) if a == b)
    print(f"ffmpeg twice: {same} of {len(first)} frames the same to the byte")
    return [] if first == second and len(first) == CLIP_FRAMES else ["the renders differ"]


def documented_ffmpeg_line(docs):
    """The values of the one filter_params line in docs, split at '|'."""
    lines = re.findall(r"^frei0r=filter_name=" + MODULE_NAME + r":filter_params=(\S+)$",
                       docs.read_text(), re.MULTILINE)
    if len(lines) != 1:
        sys.exit(f"{docs}: {len(lines)} lines of ffmpeg's filter_params, not one")
    return lines[0].split("|")


def check_documented(work, env, photo, docs):
    failures = []
    fields = documented_ffmpeg_line(docs)
    if len(fields) != len(PARAMS):
        return [f"the documented line has {len(fields)} values for {len(PARAMS)} parameters"]

    def ffmpeg_render(chain, tag):
        out = work / f"documented-{tag}.rgba"
        run(ffmpeg_command(photo, chain, out), env)
        return out.read_bytes()

    plain = ffmpeg_render(f"frei0r={MODULE_NAME}", "plain")
    documented = ffmpeg_render(
        f"frei0r=filter_name={MODULE_NAME}:filter_params={'|'.join(fields)}", "line")
    print(f"the documented line against no settings: {differences(documented, plain)[0]} bytes "
          "differ")
    if documented != plain:
        failures.append("the documented default line does not give the defaults")
    # "Tile Size" left empty, then written as 0.
    emptied = ffmpeg_render(
        f"frei0r=filter_name={MODULE_NAME}:filter_params={'|'.join([''] + fields[1:])}", "empty")
    zero = ffmpeg_render(
        f"frei0r=filter_name={MODULE_NAME}:filter_params={'|'.join(['0'] + fields[1:])}", "zero")
    print(f"an empty first field against 0: {differences(emptied, zero)[0]} bytes differ; "
          f"against the default: {differences(emptied, plain)[0]}")
    if emptied != zero or emptied == plain:
        failures.append("an empty field does not set its slider to 0")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", choices=["agree", "performer", "repeat", "documented"],
                        required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--photo", required=True)
    parser.add_argument("--docs")
    args = parser.parse_args()
    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, FREI0R_PATH=args.module_dir, GST_REGISTRY=str(work / "registry.bin"))
    photo = pathlib.Path(args.photo)
    if args.check == "agree":
        failures = check_agree(work, env, photo)
    elif args.check == "documented":
        failures = check_documented(work, env, photo, pathlib.Path(args.docs))
    elif args.check == "performer":
        failures = check_performer(work, env, photo)
    else:
        failures = check_repeat(work, env)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
