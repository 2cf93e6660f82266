#!/usr/bin/python3
"""What a screen reader sees of a program over AT-SPI, for the desktop tests.

    atspi_tree.py PROGRAM [ACTION ...]

Prints each top-level window of the program as "window|ROLE|NAME|STATES",
then one line per object inside it, in the order of the tree, each object
before what it holds: "ROLE|NAME|DESCRIPTION|STATES|VALUE" (the states
sorted and joined with ",", the value as "CURRENT MIN..MAX" where there is
one). Then does each ACTION, "NAME" of an object of any window (else of a
window itself), or "WINDOW::NAME" of one in the window of that name: the
object's first action (press, toggle). Exits 1 when the program or an
object to act on is not there.
"""
import sys

import pyatspi


def states(obj):
    return ",".join(sorted(pyatspi.stateToString(s) for s in obj.getState().getStates()))


def walk(obj, window, found):
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None:
            continue
        value = ""
        try:
            v = child.queryValue()
            value = "%g %g..%g" % (v.currentValue, v.minimumValue, v.maximumValue)
        except NotImplementedError:
            pass
        print("%s|%s|%s|%s|%s" % (child.getRoleName(), child.name, child.description,
                                  states(child), value))
        found.setdefault(child.name, child)
        found.setdefault(window + "::" + child.name, child)
        # A drop-down list's items are its own, and say nothing here.
        if child.getRole() != pyatspi.ROLE_COMBO_BOX:
            walk(child, window, found)


def main():
    program, actions = sys.argv[1], sys.argv[2:]
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == program]
    if not apps:
        print("no program %s on the accessibility bus" % program, file=sys.stderr)
        return 1
    found = {}
    for window in apps[0]:
        print("window|%s|%s|%s" % (window.getRoleName(), window.name, states(window)))
        walk(window, window.name, found)
    for window in apps[0]:
        found.setdefault(window.name, window)
    for name in actions:
        if name not in found:
            print("no %s to act on" % name, file=sys.stderr)
            return 1
        found[name].queryAction().doAction(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
