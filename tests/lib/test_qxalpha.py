"""The Python module as a user's script meets it, installed, on numpy arrays and PNG bytes."""

import os
import shutil
import subprocess
import threading

import numpy as np
import pytest

import qxalpha

DATA = os.environ["QXA_TEST_DATA"]
QX_ALPHA = os.environ["QX_ALPHA"]
SPRITE = os.path.join(DATA, "lib", "sprite.png")
CHUNKED = os.path.join(DATA, "lib", "sprite-chunks.png")  # iCCP, tEXt, iTXt and pHYs


def picture(dtype=np.uint8):
    """5 x 5, one visible pixel in the middle, hidden colour 9 everywhere else."""
    top = 255 if dtype == np.uint8 else 65535
    image = np.full((5, 5, 4), 9, dtype)
    image[..., 3] = 0
    image[2, 2] = [200, 100, 50, top] if dtype == np.uint8 else [51400, 25700, 12850, top]
    return image


def qx_alpha_bytes(tmp_path, source, *options):
    target = tmp_path / os.path.basename(source)
    shutil.copy(source, target)
    subprocess.run([QX_ALPHA, "-q", *options, str(target)], check=True)
    return target.read_bytes()


def test_fix_returns_a_fixed_copy_and_leaves_the_input():
    image = picture()
    before = image.copy()
    fixed = qxalpha.fix(image)
    assert np.array_equal(image, before)
    assert list(fixed[1, 1]) == [200, 100, 50, 0]
    assert list(fixed[2, 1]) == [200, 100, 50, 0]
    assert list(fixed[0, 0]) == [9, 9, 9, 0]
    assert list(fixed[2, 2]) == [200, 100, 50, 255]


@pytest.mark.parametrize("fill, expected", [
    ("#102030", [16, 32, 48, 0]),
    (0x102030, [16, 32, 48, 0]),
    ((16, 32, 48), [16, 32, 48, 0]),
    (None, [9, 9, 9, 0]),
])
def test_fill_spellings(fill, expected):
    assert list(qxalpha.fix(picture(), fill=fill)[0, 0]) == expected


def test_fix_in_place_with_out_and_on_a_view():
    image = picture()
    result = qxalpha.fix(image, out=image)
    assert result is image
    assert list(image[1, 2]) == [200, 100, 50, 0]
    # A view whose rows are not next to each other in memory is fixed through a copy.
    wide = np.zeros((5, 10, 4), np.uint8)
    wide[:, ::2] = picture()
    view = wide[:, ::2]
    qxalpha.fix(view, out=view)
    assert list(wide[1, 4]) == [200, 100, 50, 0]
    assert list(wide[1, 5]) == [0, 0, 0, 0]


def test_threshold_clears_faint_alpha():
    image = picture()
    image[2, 2, 3] = 10
    assert qxalpha.fix(image, threshold=20)[2, 2, 3] == 0


@pytest.mark.parametrize("edges, linear", [("ring", False), ("mip", False), ("best", False),
                                           ("best", True)])
def test_every_edge_mode_keeps_visible_pixels(edges, linear):
    image = picture()
    fixed = qxalpha.fix(image, edges=edges, linear=linear)
    visible = image[..., 3] > 0
    assert np.array_equal(fixed[visible], image[visible])
    assert np.array_equal(fixed[..., 3], image[..., 3])


def test_sixteen_bits_in_place_and_not():
    image = picture(np.uint16)
    image[2, 2, 0] = 51401  # a low byte unlike its high byte must survive
    fixed = qxalpha.fix(image)
    assert fixed.dtype == np.uint16
    assert list(fixed[1, 1]) == [51401, 25700, 12850, 0]
    assert list(fixed[2, 2]) == [51401, 25700, 12850, 65535]
    assert list(qxalpha.fix(image, fill="#102030")[0, 0]) == [16 * 257, 32 * 257, 48 * 257, 0]
    qxalpha.fix(image, edges="best", out=image)
    assert list(image[2, 2]) == [51401, 25700, 12850, 65535]


@pytest.mark.parametrize("options, flags", [
    ({}, []),
    ({"scale16": True}, ["--scale16"]),
    ({"edges": "mip", "effort": 0}, ["--edges", "mip", "-O", "0"]),
])
def test_fix_png_sixteen_bits_as_qx_alpha(tmp_path, options, flags):
    source = os.path.join(DATA, "pngsuite", "basn6a16.png")
    out = qxalpha.fix_png(open(source, "rb").read(), **options)
    assert out == qx_alpha_bytes(tmp_path, source, *flags)
    assert out[24] == (8 if options.get("scale16") else 16)  # IHDR's bit depth


@pytest.mark.parametrize("bad, error", [
    (np.zeros((4, 4, 3), np.uint8), qxalpha.OptionsError),
    (np.zeros((4, 4, 4), np.float32), qxalpha.OptionsError),
])
def test_wrong_arrays_are_refused(bad, error):
    with pytest.raises(error):
        qxalpha.fix(bad)


@pytest.mark.parametrize("options", [
    {"edges": "blur"}, {"threshold": 300}, {"fill": "#12"}, {"fill": (300, 0, 0)},
    {"edges": "mip", "linear": True},
])
def test_wrong_options_are_refused(options):
    with pytest.raises(qxalpha.OptionsError):
        qxalpha.fix(picture(), **options)


def test_fix_png_gives_qx_alpha_bytes(tmp_path):
    data = open(SPRITE, "rb").read()
    assert qxalpha.fix_png(data) == qx_alpha_bytes(tmp_path, SPRITE)
    assert qxalpha.fix_png(data, edges="mip", effort=0) == \
        qx_alpha_bytes(tmp_path, SPRITE, "--edges", "mip", "-O", "0")
    assert qxalpha.fix_png(data, edges="best", linear=True) == \
        qx_alpha_bytes(tmp_path, SPRITE, "--edges", "best", "--linear")


def chunk_types(png):
    types, at = [], 8
    while at < len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        types.append(png[at + 4:at + 8].decode("ascii"))
        at += 12 + length
    return types


@pytest.mark.parametrize("strip, flag, kept", [
    ("none", [], ["iCCP", "tEXt", "iTXt", "pHYs"]),
    ("safe", ["--strip", "safe"], ["iCCP", "pHYs"]),
    ("all", ["--strip", "all"], []),
])
def test_fix_png_keeps_chunks_as_qx_alpha_does(tmp_path, strip, flag, kept):
    out = qxalpha.fix_png(open(CHUNKED, "rb").read(), strip=strip)
    assert out == qx_alpha_bytes(tmp_path, CHUNKED, *flag)
    assert [t for t in chunk_types(out) if t not in ("IHDR", "IDAT", "IEND")] == kept


def test_fix_png_errors():
    data = open(SPRITE, "rb").read()
    with pytest.raises(qxalpha.DamagedImageError):
        qxalpha.fix_png(data[: len(data) // 2])
    with pytest.raises(qxalpha.DamagedImageError):
        qxalpha.fix_png(b"not a png")
    with pytest.raises(qxalpha.NotAlphaError):
        qxalpha.fix_png(open(os.path.join(DATA, "pngsuite", "basn2c08.png"), "rb").read())
    with pytest.raises(qxalpha.TooLargeError):
        qxalpha.fix_png(data, memory_limit=1024)


def test_fix_file_reports_as_qx_alpha_json(tmp_path):
    target = tmp_path / "sprite.png"
    shutil.copy(SPRITE, target)
    entry = qxalpha.fix_file(target)
    assert entry["outcome"] == "fixed"
    assert entry["path"] == str(target)
    assert entry["pixels_changed"] > 0
    assert entry["bytes_after"] == os.path.getsize(target)
    assert qxalpha.fix_file(target)["outcome"] == "clean"
    chunked = tmp_path / "chunked.png"
    shutil.copy(CHUNKED, chunked)
    assert qxalpha.fix_file(chunked, strip="safe")["chunks_dropped"] == ["tEXt", "iTXt"]
    (tmp_path / "broken.png").write_bytes(open(SPRITE, "rb").read()[:100])
    assert qxalpha.fix_file(tmp_path / "broken.png")["outcome"] == "damaged"


def test_threads_give_the_same_bytes():
    data = open(SPRITE, "rb").read()
    expected = qxalpha.fix_png(data, edges="best")
    image = np.zeros((64, 64, 4), np.uint8)
    image[20:40, 20:40] = [10, 200, 30, 255]
    expected_image = qxalpha.fix(image, edges="mip")
    results = []

    def work():
        for _ in range(5):
            results.append((qxalpha.fix_png(data, edges="best"), qxalpha.fix(image, edges="mip")))

    threads = [threading.Thread(target=work) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(results) == 40
    assert all(png == expected and np.array_equal(pixels, expected_image)
               for png, pixels in results)
