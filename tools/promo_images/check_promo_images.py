"""Reads promo_images' pictures back with Pillow: their sizes, the close
button's transparent corners, red face and white cross, and the skip
button's dark plate."""
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image


def main():
    tool, description = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(dir=sys.argv[3] if len(sys.argv) > 3 else None) as out:
        subprocess.run([tool, description, out], check=True)
        close = Image.open(Path(out) / "FREEMIUMQVX_RES" / "close_but.png").convert("RGBA")
        assert close.size == (44, 44), close.size
        assert close.getpixel((0, 0))[3] == 0, close.getpixel((0, 0))
        r, g, b, a = close.getpixel((22, 8))
        assert r > 150 and g < 80 and b < 80 and a == 255, (r, g, b, a)
        assert close.getpixel((22, 22))[:3] == (255, 255, 255), close.getpixel((22, 22))
        skip = Image.open(Path(out) / "skip.xxx")
        assert skip.format == "PNG" and skip.size == (38, 68), (skip.format, skip.size)
        plate = skip.convert("RGBA").getpixel((5, 5))
        assert plate[0] < 100 and plate[3] > 200, plate
    print("promo_images: pictures read back")


main()
