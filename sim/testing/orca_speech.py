#!/usr/bin/python3
"""The screen reader Orca, its speech written out as lines, for the desktop tests.

    orca_speech.py PREFS_DIR SPEECH_FILE

Runs Orca with its user settings in PREFS_DIR, without a speech synthesizer
or a braille display, and appends each utterance it would speak to
SPEECH_FILE as one line ("'Fader Kanal 1 slider 1.0.'"), at once, until it
is ended. SPEECH_FILE is made as Orca starts to take the desktop's events,
having looked for the window that is active (what it said of that comes
first): a program started from then on is heard as it comes up.

Orca starts as its launcher starts it, but for the launcher's look for
other Orcas of the user, beside which it would not start: this one reads
the test's own display and bus, and meets no other.
"""
import sys

from orca import debug


class Utterances:
    """Orca's debug output, of which only what it speaks goes on."""

    # Orca looks whether its debug output is a file of this name.
    name = ""

    def __init__(self, path):
        self.path = path
        self.speech = None
        self.held = []

    def listening(self):
        """Makes the speech file, with what was said until now."""
        self.speech = open(self.path, "a", buffering=1, encoding="utf-8")
        self.speech.writelines(self.held)
        self.held = []

    def writelines(self, parts):
        text = "".join(parts)
        marker = "SPEECH OUTPUT: "
        if marker not in text:
            return
        line = text[text.index(marker) + len(marker):].rstrip("\n") + "\n"
        if self.speech:
            self.speech.write(line)
        else:
            self.held.append(line)

    def write(self, text):
        pass

    def flush(self):
        pass


def main():
    prefs, speech = sys.argv[1], sys.argv[2]
    utterances = Utterances(speech)
    debug.debugLevel = debug.LEVEL_INFO
    debug.debugFile = utterances

    from orca import orca

    settings = orca.getSettingsManager()
    settings.activate(prefs, {"enableSpeech": False, "enableBraille": False})
    sys.path.insert(0, settings.getPrefsDir())

    # Orca's main runs the desktop's events from start(), once it has set
    # up its scripts and presented the active window.
    run = orca.start

    def start(registry, cacheValues):
        utterances.listening()
        return run(registry, cacheValues)

    orca.start = start
    sys.exit(orca.main())


if __name__ == "__main__":
    main()
