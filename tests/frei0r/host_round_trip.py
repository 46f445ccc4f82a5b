#!/usr/bin/env python3
# Covers: frei0r/entry_points.cpp, frei0r/gpu_frame.cpp, frei0r/ffmpeg_host.cpp,
#   frei0r/frame_size.cpp, frei0r/egl_library.cpp, frei0r/egl_display.cpp, in ffmpeg, melt and
#   gst-launch-1.0.
"""Runs a real frei0r host (ffmpeg, melt or gst-launch-1.0) over a picture or
a short clip with the quillo_mosaic filter, found through FREI0R_PATH, and
compares every frame it writes with the input decoded to RGBA by ffmpeg.

Usage: host_round_trip.py --host HOST --module-dir DIR --work DIR
                          (--input FILE | --clip [--clip-size WxH])
                          [--expect-no-context REASON | --expect-refused-size |
                           --expect-padding-note] [--hide-libegl] [--filters N]

ffmpeg runs the filter as the documentation tells for every width: between a
pad of the width to a multiple of 16 and a crop back, where it is needed.
Without an --expect option the module must draw and say nothing. With
--expect-no-context it must say exactly one line, that it has no context for
a reason matching the regular expression REASON and passes frames through;
with --expect-refused-size (a clip too wide for the GL), that it refuses the
size and passes frames through, once for the run. --expect-padding-note runs
ffmpeg's filter alone on a width that is no multiple of 16: the module must
name the width in one line and give the filter chain that mends it, and that
chain, run next, must give the frames back.
--clip-size is the clip's size (96x64 unless given).
--hide-libegl puts an empty libEGL.so.1 first on the loader's path, as on a
machine with no usable EGL. --filters N chains N instances of the filter.
Prints the frames compared, the bytes that differ
and the largest difference; exits 1 on any difference or wrong line.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys

MODULE_NAME = "quillo_mosaic"
# GStreamer names its element after the plugin's name, "Quillo Mosaic".
GST_ELEMENT = "frei0r-filter-quillo-mosaic"
CLIP_FRAMES = 5
CLIP_RATE = 5
PHOTO_FRAMES = 2
TIMEOUT_SECONDS = 300


def run(command, env, timeout=TIMEOUT_SECONDS):
    try:
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=timeout, check=False)
    except subprocess.TimeoutExpired:
        sys.exit(f"no end after {timeout} s: {' '.join(command)}")
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")
    return result.stderr


MELT_ATTEMPTS = 3
MELT_TIMEOUT_SECONDS = 90


def run_host(command, env, out):
    """Runs a host that writes its frames to out. melt on a busy machine now
    and then never ends or writes nothing, with or without any filter (a
    fault of melt's own): such a run is made again, up to three times, and
    said so. Any other outcome counts the first time."""
    if command[0] != "melt":
        return run(command, env)
    for attempt in range(1, MELT_ATTEMPTS + 1):
        out.unlink(missing_ok=True)
        try:
            result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, text=True,
                                    timeout=MELT_TIMEOUT_SECONDS, check=False)
        except subprocess.TimeoutExpired:
            print(f"melt: no end after {MELT_TIMEOUT_SECONDS} s (attempt {attempt})")
            continue
        if result.returncode != 0:
            sys.exit(f"failed ({result.returncode}): {' '.join(command)}\n{result.stderr}")
        if out.exists() and out.stat().st_size > 0:
            return result.stderr
        print(f"melt: wrote nothing (attempt {attempt})")
    sys.exit(f"melt did not finish a run in {MELT_ATTEMPTS} attempts: {' '.join(command)}")


def probe(path):
    """width, height and frame rate (a fraction's text) of the first video stream"""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height,r_frame_rate", "-of", "default=nw=1", str(path)],
                         capture_output=True, text=True, check=True).stdout
    fields = dict(line.split("=", 1) for line in out.split())
    return int(fields["width"]), int(fields["height"]), fields["r_frame_rate"]


def melt_profile(work, width, height, rate):
    numerator, _, denominator = rate.partition("/")
    profile = work / "profile"
    # Square pixels at the input's own size and rate: melt scales nothing.
    profile.write_text(f"description=input\nwidth={width}\nheight={height}\nprogressive=1\n"
                       f"frame_rate_num={numerator}\nframe_rate_den={denominator or 1}\n"
                       "sample_aspect_num=1\nsample_aspect_den=1\n"
                       f"display_aspect_num={width}\ndisplay_aspect_den={height}\n"
                       "colorspace=709\n")
    return profile


def melt_input(source, work, env):
    """What melt reads for source: a still picture becomes a two-frame RGBA
    PNG clip first, since melt's reader of a lone picture now and then never
    ends on a busy machine; the pixels are the same."""
    if source.suffix.lower() != ".png":
        return source
    clip = work / "still.mov"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-loop", "1", "-i", str(source),
         "-frames:v", "2", "-c:v", "png", "-pix_fmt", "rgba", str(clip)], env)
    return clip


# FFmpeg passes a frei0r filter the rows of its buffers as they are, padded
# to 64 bytes, and frei0r has no row stride: rows of a width that is no
# multiple of 16 RGBA pixels come sheared. The way round, as documented: pad
# the width, filter, crop back.
FFMPEG_WIDTH_STEP = 16


def ffmpeg_chain(filters, width, height, padded=True):
    """The -vf text running the filters over width x height frames."""
    if not padded or width % FFMPEG_WIDTH_STEP == 0:
        return ",".join(filters)
    return ",".join([f"pad=ceil(iw/{FFMPEG_WIDTH_STEP})*{FFMPEG_WIDTH_STEP}:ih"] + filters +
                    [f"crop={width}:{height}:0:0"])


def ffmpeg_command(source, chain, out):
    return ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", str(source),
            "-vf", chain, "-f", "rawvideo", "-pix_fmt", "rgba", str(out)]


def host_command(host, source, out, frames, work, size, filters, padded=True):
    if host == "ffmpeg":
        return ffmpeg_command(
            source, ffmpeg_chain([f"frei0r={MODULE_NAME}"] * filters, size[0], size[1], padded),
            out)
    if host == "melt":
        return (["melt", "-silent", "-profile", str(melt_profile(work, *size)),
                 f"avformat:{source}", "in=0", f"out={frames - 1}"] +
                ["-filter", f"frei0r.{MODULE_NAME}"] * filters +
                # Every frame, however late (a real-time consumer drops late
                # ones), and an end when the clip ends: without it melt now
                # and then waits forever on a busy machine, filter or not.
                ["-consumer", f"avformat:{out}", "f=rawvideo", "pix_fmt=rgba", "real_time=0",
                 "terminate_on_pause=1"])
    return (["gst-launch-1.0", "-q", "filesrc", f"location={source}", "!", "decodebin", "!",
             "videoconvert", "!", "video/x-raw,format=RGBA"] + ["!", GST_ELEMENT] * filters +
            ["!", "filesink", f"location={out}"])


def compare(reference, output, frame_bytes):
    """(frames, differing bytes, largest difference); output frame i against
    reference frame i, or the one reference frame of a picture"""
    frames = len(output) // frame_bytes
    reference_frames = len(reference) // frame_bytes
    differing = 0
    largest = 0
    for index in range(frames):
        ours = output[index * frame_bytes:(index + 1) * frame_bytes]
        start = (index % reference_frames) * frame_bytes
        theirs = reference[start:start + frame_bytes]
        if ours != theirs:
            for a, b in zip(ours, theirs):
                if a != b:
                    differing += 1
                    largest = max(largest, abs(a - b))
    return frames, differing, largest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", choices=["ffmpeg", "melt", "gst"], required=True)
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--work", required=True)
    source_group = parser.add_mutually_exclusive_group(required=True)
    source_group.add_argument("--input")
    source_group.add_argument("--clip", action="store_true")
    parser.add_argument("--clip-size", default="96x64", metavar="WxH")
    expectation = parser.add_mutually_exclusive_group()
    expectation.add_argument("--expect-no-context", metavar="REASON")
    expectation.add_argument("--expect-refused-size", action="store_true")
    expectation.add_argument("--expect-padding-note", action="store_true")
    parser.add_argument("--hide-libegl", action="store_true")
    parser.add_argument("--filters", type=int, default=1)
    args = parser.parse_args()

    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, FREI0R_PATH=args.module_dir, GST_REGISTRY=str(work / "registry.bin"))

    if args.clip:
        source = work / "clip.mkv"
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             f"testsrc=size={args.clip_size}:rate={CLIP_RATE}", "-frames:v", str(CLIP_FRAMES),
             "-c:v", "png", str(source)], env)
    else:
        source = pathlib.Path(args.input)
    width, height, rate = probe(source)
    frame_bytes = width * height * 4
    reference_path = work / "reference.rgba"
    run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", str(source), "-f", "rawvideo",
         "-pix_fmt", "rgba", str(reference_path)], env)
    reference = reference_path.read_bytes()
    frames = CLIP_FRAMES if args.clip else PHOTO_FRAMES

    if args.hide_libegl:
        hidden = work / "no-egl"
        hidden.mkdir(exist_ok=True)
        (hidden / "libEGL.so.1").write_bytes(b"")
        env["LD_LIBRARY_PATH"] = str(hidden)

    if args.host == "melt":
        source = melt_input(source, work, env)
        width, height, rate = probe(source)
    size = (width, height, rate)
    failures = []

    def round_trip(tag, command_to):
        """The module's lines of a run of command_to(output file), which must
        give the input back; adds what went wrong to failures."""
        out = work / f"{args.host}{tag}.rgba"
        out.unlink(missing_ok=True)
        stderr = run_host(command_to(out), env, out)
        output = out.read_bytes()
        count, differing, largest = compare(reference, output, frame_bytes)
        print(f"{args.host}{tag}: {count} frames of {width}x{height}, {differing} bytes differ, "
              f"largest difference {largest}")
        if count == 0 or len(output) % frame_bytes != 0:
            failures.append(f"{len(output)} bytes written, not whole {width}x{height} frames")
        if differing:
            failures.append("the output is not the input")
        return [line for line in stderr.splitlines() if line.startswith(MODULE_NAME + ": ")]

    def expect_one_line(lines, expected):
        if len(lines) != 1 or not re.fullmatch(expected, lines[0]):
            failures.append(f"expected one line matching {expected!r}, got {lines}")
            return None
        return re.fullmatch(expected, lines[0])

    if args.expect_padding_note:
        if args.host != "ffmpeg" or width % FFMPEG_WIDTH_STEP == 0:
            parser.error("--expect-padding-note needs ffmpeg and a width no multiple of 16")
        alone = work / "alone.rgba"
        stderr = run(host_command("ffmpeg", source, alone, frames, work, size, args.filters,
                                  padded=False), env)
        lines = [line for line in stderr.splitlines() if line.startswith(MODULE_NAME + ": ")]
        print(f"ffmpeg, the filter alone: {lines}")
        note = expect_one_line(
            lines,
            f"{MODULE_NAME}: ffmpeg pads the rows of {width} pixel wide frames and tells frei0r "
            "filters nothing of it: the output comes out sheared; pad the width to a multiple "
            'of 16 and crop it back: -vf "(.+)"')
        if note is not None:
            print(f"ffmpeg -vf {note.group(1)!r}:")
            spoken = round_trip("-mended",
                                lambda out: ffmpeg_command(source, note.group(1), out))
            if spoken:
                failures.append("the module spoke on the mended chain: " + " | ".join(spoken))
    else:
        lines = round_trip("", lambda out: host_command(args.host, source, out, frames, work,
                                                        size, args.filters))
        if args.expect_no_context is not None:
            expect_one_line(lines,
                            f"{MODULE_NAME}: no OpenGL 4\\.1 context: {args.expect_no_context}; "
                            "frames pass through unchanged")
        elif args.expect_refused_size:
            # Once for the whole run, whatever number of frames.
            expect_one_line(lines,
                            f"{MODULE_NAME}: frame size {width}x{height} refused: this OpenGL "
                            "draws at most [0-9]+ pixels a side; frames pass through unchanged")
        elif lines:
            failures.append("the module spoke: " + " | ".join(lines))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
