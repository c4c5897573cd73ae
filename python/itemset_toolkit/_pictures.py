"""The SVG pictures the programs draw with -p."""

import os
import shutil

PICTURE_NAME = "picture.svg"


def picture_argument(folder, target):
    """The -p option for TARGET (see _args.picture_target), or nothing."""
    return [] if target is None else ["-p", os.path.join(folder, PICTURE_NAME)]


def collect_picture(folder, target):
    """The drawn SVG text (copied to TARGET when it is a path), or None."""
    if target is None:
        return None
    drawn = os.path.join(folder, PICTURE_NAME)
    if target is not True:
        shutil.copyfile(drawn, target)
    with open(drawn, encoding="utf-8") as f:
        return f.read()
