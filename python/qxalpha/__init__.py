"""The alpha edge fix of qx-alpha on numpy arrays, PNG bytes and files.

Fully transparent pixels hide a colour that bleeds into the visible edge when an image is
scaled or filtered. ``fix`` gives those pixels the colours of their visible neighbours (or the
``mip`` or ``best`` edge modes' colours) on an H x W x 4 RGBA array; ``fix_png`` does the same
to a PNG file held in bytes, keeping what the file was (depth, palette, chunks) with the bytes
qx-alpha writes; ``fix_file`` fixes a file in place and gives its entry of qx-alpha's JSON
report.

The work is done by libqxalpha. The interpreter lock is released while it works, so several
threads fix several images at once.
"""

from __future__ import annotations

import ctypes
import json
import os
from typing import Any, Optional, Sequence, Union

import numpy as np

__all__ = [
    "fix",
    "fix_png",
    "fix_file",
    "version",
    "QxAlphaError",
    "OptionsError",
    "DamagedImageError",
    "NotAlphaError",
    "TooLargeError",
]

Fill = Union[None, int, str, Sequence[int]]

_EDGES = {"ring": 0, "mip": 1, "best": 2}
_STRIP = {"none": 0, "safe": 1, "all": 2}


class QxAlphaError(Exception):
    """A failure the library reported; ``code`` is its result code."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code


class OptionsError(QxAlphaError, ValueError):
    """An argument or option the library refused."""


class DamagedImageError(QxAlphaError):
    """The input is damaged or not a PNG."""


class NotAlphaError(QxAlphaError):
    """The image has no alpha to fix, or is one the fix leaves as designed."""


class TooLargeError(QxAlphaError, MemoryError):
    """The image needs more memory than the limit allows."""


_ERRORS = {1: OptionsError, 2: OptionsError, 3: DamagedImageError, 4: NotAlphaError,
           5: TooLargeError}


class _Options(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("edges", ctypes.c_int32),
        ("threshold", ctypes.c_int32),
        ("fill", ctypes.c_int32),
        ("effort", ctypes.c_int32),
        ("strip", ctypes.c_int32),
        ("keep_rgba", ctypes.c_int32),
        ("scale16", ctypes.c_int32),
        ("memory_limit", ctypes.c_uint64),
        ("linear", ctypes.c_int32),
    ]


def _library_path() -> str:
    given = os.environ.get("QXALPHA_LIBRARY")
    if given:
        return given
    try:
        from . import _libpath  # written when the module is installed beside the library

        return _libpath.LIBRARY
    except ImportError:
        return "libqxalpha.so.1"


def _load() -> ctypes.CDLL:
    # A CDLL's functions give up the interpreter lock for the length of each call.
    lib = ctypes.CDLL(_library_path())
    pointer = ctypes.c_void_p
    size = ctypes.c_size_t
    u32 = ctypes.c_uint32
    options = ctypes.POINTER(_Options)
    lib.qxa_default_options.argtypes = [options]
    lib.qxa_default_options.restype = None
    lib.qxa_fix_rgba8.argtypes = [pointer, u32, u32, size, options]
    lib.qxa_fix_rgba16.argtypes = [pointer, u32, u32, size, options]
    lib.qxa_fix_png.argtypes = [ctypes.c_char_p, size, ctypes.POINTER(pointer),
                                ctypes.POINTER(size), options]
    lib.qxa_fix_file.argtypes = [ctypes.c_char_p, options, ctypes.POINTER(pointer)]
    for name in ("qxa_fix_rgba8", "qxa_fix_rgba16", "qxa_fix_png", "qxa_fix_file"):
        getattr(lib, name).restype = ctypes.c_int
    lib.qxa_free.argtypes = [pointer]
    lib.qxa_free.restype = None
    lib.qxa_error_message.argtypes = [ctypes.c_int]
    for name in ("qxa_error_message", "qxa_last_error", "qxa_version"):
        getattr(lib, name).restype = ctypes.c_char_p
    lib.qxa_last_error.argtypes = []
    lib.qxa_version.argtypes = []
    return lib


_lib = _load()


def version() -> str:
    """The library's version, such as ``"1.1.0"``."""
    return _lib.qxa_version().decode()


def _fill_value(fill: Fill) -> int:
    if fill is None:
        return -1
    if isinstance(fill, str):
        text = fill.strip()
        for prefix in ("#", "$", "0x", "0X"):
            if text.startswith(prefix):
                text = text[len(prefix):]
                break
        if len(text) != 6:
            raise OptionsError(2, f"fill wants a colour such as '#FF8000', not {fill!r}")
        try:
            return int(text, 16)
        except ValueError:
            raise OptionsError(2, f"fill wants a colour such as '#FF8000', not {fill!r}") from None
    if isinstance(fill, int):
        return fill
    red, green, blue = (int(part) for part in fill)
    if not all(0 <= part <= 255 for part in (red, green, blue)):
        raise OptionsError(2, f"fill's parts must be 0 to 255, not {tuple(fill)!r}")
    return red << 16 | green << 8 | blue


def _options(edges: str = "ring", threshold: int = 0, fill: Fill = None, effort: int = 2,
             strip: str = "none", keep_rgba: bool = False, scale16: bool = False,
             memory_limit: int = 0, linear: bool = False) -> _Options:
    options = _Options()
    _lib.qxa_default_options(ctypes.byref(options))
    if edges not in _EDGES:
        raise OptionsError(2, f"edges wants 'ring', 'mip' or 'best', not {edges!r}")
    if strip not in _STRIP:
        raise OptionsError(2, f"strip wants 'none', 'safe' or 'all', not {strip!r}")
    options.edges = _EDGES[edges]
    options.threshold = int(threshold)
    options.fill = _fill_value(fill)
    options.effort = int(effort)
    options.strip = _STRIP[strip]
    options.keep_rgba = 1 if keep_rgba else 0
    options.scale16 = 1 if scale16 else 0
    options.memory_limit = int(memory_limit)
    options.linear = 1 if linear else 0
    return options


def _raise_for(code: int) -> None:
    if code == 0:
        return
    message = _lib.qxa_last_error().decode(errors="replace")
    if not message:
        message = _lib.qxa_error_message(code).decode()
    raise _ERRORS.get(code, QxAlphaError)(code, message)


def _check_image(array: np.ndarray, name: str) -> None:
    if array.ndim != 3 or array.shape[2] != 4:
        raise OptionsError(1, f"{name} must be H x W x 4 (RGBA), not {array.shape}")
    if array.dtype not in (np.uint8, np.uint16):
        raise OptionsError(1, f"{name} must be uint8 or uint16, not {array.dtype}")


def _rows_contiguous(array: np.ndarray) -> bool:
    item = array.itemsize
    return (array.strides[2] == item and array.strides[1] == 4 * item
            and array.strides[0] > 0 and array.strides[0] % item == 0)


def fix(array: np.ndarray, edges: str = "ring", threshold: int = 0, fill: Fill = None, *,
        linear: bool = False, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Fixes the hidden colours of an RGBA image.

    array is H x W x 4, uint8 or uint16 (16-bit samples in the machine's byte order), red
    first. edges is ``"ring"``, ``"mip"`` or ``"best"``; threshold (0-255) clears alpha below it
    first (below threshold x 257 for 16 bits); fill paints the ring mode's farther transparent
    pixels one colour (``"#RRGGBB"``, ``0xRRGGBB`` or ``(r, g, b)``; None leaves them).
    linear, with ``edges="best"`` only, fits the colours in linear light, for pictures loaded
    as sRGB textures (``qx-alpha --linear``).

    Returns a fixed copy; with ``out`` (which may be ``array`` itself) the result is written
    there and ``out`` is returned. Visible pixels never change.
    """
    array = np.asarray(array)
    _check_image(array, "array")
    options = _options(edges=edges, threshold=threshold, fill=fill, linear=linear)
    if out is None:
        target = np.array(array, order="C", copy=True)
    else:
        _check_image(out, "out")
        if out.shape != array.shape or out.dtype != array.dtype:
            raise OptionsError(1, "out must have the shape and type of array")
        if not out.flags.writeable:
            raise OptionsError(1, "out is read-only")
        target = out
        if out is not array:
            np.copyto(out, array)
    work = target if _rows_contiguous(target) else np.ascontiguousarray(target)
    height, width = work.shape[0], work.shape[1]
    call = _lib.qxa_fix_rgba8 if work.dtype == np.uint8 else _lib.qxa_fix_rgba16
    if width > 0 and height > 0:
        _raise_for(call(work.ctypes.data, width, height, work.strides[0], ctypes.byref(options)))
    if work is not target:
        np.copyto(target, work)
    return target


def fix_png(data: bytes, **options: Any) -> bytes:
    """Fixes a PNG file held in bytes and returns the new file.

    Options: edges, threshold, fill, linear (as for ``fix``), effort (0-4, the optimising encoder's
    effort; 2 by default), strip (``"none"``, ``"safe"`` or ``"all"``), keep_rgba, scale16 and
    memory_limit (bytes; 0 for the memory available). A file the fix would not change comes
    back as it was. The bytes are those ``qx-alpha`` writes for the same file.
    """
    given = _options(**options)
    source = bytes(data)
    out = ctypes.c_void_p()
    size = ctypes.c_size_t()
    code = _lib.qxa_fix_png(source, len(source), ctypes.byref(out), ctypes.byref(size),
                            ctypes.byref(given))
    _raise_for(code)
    try:
        return ctypes.string_at(out.value, size.value)
    finally:
        _lib.qxa_free(out)


def fix_file(path: Union[str, bytes, os.PathLike], **options: Any) -> dict:
    """Fixes the PNG or BMP file at path in place, replacing it safely, as ``qx-alpha`` does.

    Returns the file's entry of ``qx-alpha --json``: ``path``, ``outcome`` (``"fixed"``,
    ``"clean"``, ``"left"``, ``"damaged"``, ``"not_written"``, ...), ``reason``,
    ``pixels_changed``, ``bytes_before`` and ``bytes_after``. Takes the options of ``fix_png``.
    A file that cannot be fixed is reported in the entry, not raised; wrong options raise.
    """
    given = _options(**options)
    report = ctypes.c_void_p()
    code = _lib.qxa_fix_file(os.fsencode(path), ctypes.byref(given), ctypes.byref(report))
    if not report.value:
        _raise_for(code if code != 0 else 7)
    try:
        return json.loads(ctypes.string_at(report.value).decode("utf-8", errors="replace"))
    finally:
        _lib.qxa_free(report)
