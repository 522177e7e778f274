#!/usr/bin/python3
"""Runs user journeys in the real program: each starts the built (or
installed) program under Xvfb with a fresh profile, drives it through its
menus and windows as a user does, and checks what it leaves in the saved
document and the exported files, not only on screen. A screenshot of every
step is kept in <out>/<journey>/.

    run_journey.py --program PATH --out DIR [--corpus DIR] [--install BUILD_DIR] JOURNEY...

Exit status 0 when every check passed, 1 when one failed, 77 when a tool the
journeys need is missing (unless CI or TESSEL_REQUIRE_TOOLS is set: then a
missing tool fails)."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = {
    "Xvfb": "xvfb", "xdotool": "xdotool", "import": "imagemagick", "dbus-run-session": "dbus-bin",
    "ffprobe": "ffmpeg", "ffmpeg": "ffmpeg", "setpriv": "util-linux", "xprop": "x11-utils",
    "rsvg-convert": "librsvg2-bin", "openbox": "openbox",
}
MODULES = {"pyatspi": "python3-pyatspi", "olefile": "python3-olefile", "PIL": "python3-pil"}


def missing_tools():
    missing = [f"{tool} (Debian package {package})" for tool, package in TOOLS.items() if not shutil.which(tool)]
    for module, package in MODULES.items():
        try:
            __import__(module)
        except ImportError:
            missing.append(f"python module {module} (Debian package {package})")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        missing.append("the accessibility bus (Debian package at-spi2-core)")
    return missing


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--corpus", default="", help="the outside corpus (TESSEL_CORPUS_DIR, when set, wins)")
    parser.add_argument("--install", help="install this build tree into a fresh prefix and drive that program")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("journeys", nargs="+")
    args = parser.parse_args()
    args.corpus = os.environ.get("TESSEL_CORPUS_DIR") or args.corpus

    if not args.inner:
        missing = missing_tools()
        if missing:
            print("missing: " + "; ".join(missing))
            required = os.environ.get("CI") or os.environ.get("TESSEL_REQUIRE_TOOLS") == "1"
            return 1 if required else 77
        if args.corpus and not os.path.isdir(args.corpus):
            print(f"missing: the corpus folder {args.corpus}")
            required = os.environ.get("CI") or os.environ.get("TESSEL_REQUIRE_TOOLS") == "1"
            return 1 if required else 77
        # An X server and a session bus of its own (the accessibility bus is
        # started on it when the first client asks for it). The server picks
        # a free display itself: journeys run side by side. It does not reset
        # when its last client leaves: a client connecting during a reset
        # is refused, and between two starts of the program the short-lived
        # look-ups are the only clients. Held keys do not repeat: xdotool
        # presses and lets go of a key in two requests, and stalled between
        # them on a busy machine for longer than the repeat delay it would
        # type a letter again and again.
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset", "-r"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            display = pipe.readline().strip()
        if not display:
            print("Xvfb did not start")
            return 1
        try:
            env = dict(os.environ, DISPLAY=":" + display)
            env.pop("WAYLAND_DISPLAY", None)
            command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner", *sys.argv[1:]]
            return subprocess.run(command, env=env).returncode
        finally:
            server.terminate()
            server.wait()

    sys.path.insert(0, HERE)
    import journeys
    work = tempfile.mkdtemp(prefix="tessel-journey-")
    program = os.path.abspath(args.program)
    failed = 0
    try:
        if args.install:
            prefix = os.path.join(work, "prefix")
            install = subprocess.run(["cmake", "--install", args.install, "--prefix", prefix],
                                     capture_output=True, text=True)
            if install.returncode != 0:
                print("cmake --install failed:\n" + install.stdout + install.stderr)
                return 1
            program = os.path.join(prefix, "bin", "Tavisto")
        for name in args.journeys:
            journey = journeys.JOURNEYS.get(name)
            if journey is None:
                print(f"no journey '{name}'; journeys: {', '.join(journeys.JOURNEYS)}")
                return 2
            label = f"{name}-installed" if args.install else name
            shots = os.path.join(os.path.abspath(args.out), label)
            shutil.rmtree(shots, ignore_errors=True)
            folder = os.path.join(work, label)
            os.makedirs(folder)
            context = journeys.Context(program, shots, folder, args.corpus, installed=bool(args.install))
            try:
                journey(context)
            except journeys.JourneyFailure as error:
                context.fail(f"stopped: {error}")
            except Exception:
                context.fail("stopped by an error in the driver:\n" + traceback.format_exc())
            finally:
                context.finish()
            print(f"== journey {label}: {context.passed} checks passed, {len(context.failures)} failed"
                  f" (screenshots in {shots})")
            for failure in context.failures:
                print("   FAILED: " + failure.replace("\n", "\n           "))
            failed += len(context.failures)
    finally:
        if os.environ.get("TESSEL_JOURNEY_KEEP"):
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
