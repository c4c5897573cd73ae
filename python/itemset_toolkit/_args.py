"""Checks of Python arguments, made before any program starts."""

import numbers
import os
import re
from decimal import Decimal, InvalidOperation

_DECIMAL = re.compile(r"[0-9]+(\.[0-9]*)?\Z")


def whole(name, value, low=None, high=None):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be a whole number, got {type(value).__name__}")
    value = int(value)
    if (low is not None and value < low) or (high is not None and value > high):
        raise ValueError(f"{name} must be from {low} to {high}, got {value}")
    return value


def fraction_text(name, value):
    """VALUE (a real or its decimal text) in (0, 1], written as plain digits."""
    if isinstance(value, str):
        text = value
        if not _DECIMAL.match(text):
            raise ValueError(f"{name} must be a decimal such as 0.05, got {value!r}")
        number = Decimal(text)
    elif isinstance(value, numbers.Real) and not isinstance(value, bool):
        try:
            number = Decimal(repr(float(value)))
        except InvalidOperation:
            raise ValueError(f"{name} must be a number in (0, 1], got {value!r}") from None
        if not number.is_finite():
            raise ValueError(f"{name} must be a number in (0, 1], got {value!r}")
        text = format(number, "f")
    else:
        raise TypeError(f"{name} must be a number, got {type(value).__name__}")
    if not 0 < number <= 1:
        raise ValueError(f"{name} must be in (0, 1], got {value!r}")
    return text


def support_text(name, value):
    """A support for fim_closed: a whole number or a percentage text like '5%'."""
    if isinstance(value, str):
        if not re.fullmatch(r"[0-9]+(\.[0-9]*)?%|\.[0-9]+%", value):
            raise ValueError(f"{name} must be a whole number or a percentage such as '5%', "
                             f"got {value!r}")
        return value
    return str(whole(name, value, 0, 2**64 - 1))


def picture_target(value):
    """None (no picture), True (the SVG text) or a path to write it to."""
    if value is None or value is False:
        return None
    if value is True:
        return True
    if isinstance(value, (str, os.PathLike)):
        return os.path.abspath(os.fspath(value))
    raise TypeError("picture must be True, a path or None")
