#!/usr/bin/python3
"""The screen reader Orca, its speech written out as lines, for the desktop tests.

    orca_speech.py PREFS_DIR SPEECH_FILE

Runs Orca with its user settings in PREFS_DIR, without a speech synthesizer
or a braille display, and appends each utterance it would speak to
SPEECH_FILE as one line ("'Fader Kanal 1 slider 1.0.'"), at once, until it
is ended.
"""
import runpy
import sys

from orca import debug


class Utterances:
    """Orca's debug output, of which only what it speaks goes on."""

    # Orca looks whether its debug output is a file of this name.
    name = ""

    def __init__(self, path):
        self.speech = open(path, "a", buffering=1, encoding="utf-8")

    def writelines(self, parts):
        text = "".join(parts)
        marker = "SPEECH OUTPUT: "
        if marker in text:
            self.speech.write(text[text.index(marker) + len(marker):].rstrip("\n") + "\n")

    def write(self, text):
        pass

    def flush(self):
        pass


def main():
    debug.debugLevel = debug.LEVEL_INFO
    debug.debugFile = Utterances(sys.argv[2])
    sys.argv = ["orca", "--disable", "speech", "--disable", "braille", "--user-prefs", sys.argv[1]]
    runpy.run_path("/usr/bin/orca", run_name="__main__")


if __name__ == "__main__":
    main()
