#!/usr/bin/python3
"""What a screen reader sees of a program over AT-SPI, for the desktop tests.

    atspi_tree.py PROGRAM [ACTION ...]

Prints each top-level window of the program as "window|ROLE|NAME", then one
line per child: "ROLE|NAME|DESCRIPTION|STATES|VALUE" (the states sorted and
joined with ",", the value as "CURRENT MIN..MAX" where there is one). Then
does each ACTION, "NAME" of a child of any window: the child's first action
(press, toggle). Exits 1 when the program or a child to act on is not there.
"""
import sys

import pyatspi


def main():
    program, actions = sys.argv[1], sys.argv[2:]
    apps = [a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == program]
    if not apps:
        print("no program %s on the accessibility bus" % program, file=sys.stderr)
        return 1
    children = {}
    for window in apps[0]:
        print("window|%s|%s" % (window.getRoleName(), window.name))
        for i in range(window.childCount):
            child = window.getChildAtIndex(i)
            states = sorted(pyatspi.stateToString(s) for s in child.getState().getStates())
            value = ""
            try:
                v = child.queryValue()
                value = "%d %d..%d" % (v.currentValue, v.minimumValue, v.maximumValue)
            except NotImplementedError:
                pass
            print("%s|%s|%s|%s|%s" % (child.getRoleName(), child.name, child.description,
                                      ",".join(states), value))
            children.setdefault(child.name, child)
    for name in actions:
        if name not in children:
            print("no %s to act on" % name, file=sys.stderr)
            return 1
        children[name].queryAction().doAction(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
