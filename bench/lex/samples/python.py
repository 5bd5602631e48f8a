#!/usr/bin/env python3
"""A module docstring on one line."""
import os
from collections import defaultdict as dd

CONSTANT = 0x1F + 0o17 + 0b101 + 1_000 + 3.5e-2 + 2j

# A class with a decorator, methods and properties.
@dataclass(frozen=True)
class Point(Base, metaclass=Meta):
    x: int = 0
    y: float = 0.0

    def __init__(self, x, y=None, *args, **kwargs):
        super().__init__()
        self.x = x
        self.y = y if y is not None else 0

    @property
    def norm(self) -> float:
        return (self.x ** 2 + self.y ** 2) ** 0.5

    async def fetch(self, url: str) -> bytes:
        async with session.get(url) as response:
            return await response.read()


def main(argv):
    name = argv[1] if len(argv) > 1 else 'world'
    print(f"Hello, {name!r}: {len(name):>4}")
    text = r'raw \d string' + b'bytes'.decode() + "escape\n"
    values = [n * 2 for n in range(10) if n % 2 == 0]
    lookup = {k: v for k, v in zip("abc", (1, 2, 3))}
    square = lambda v: v * v
    try:
        result = square(len(values)) // 3
    except (ValueError, KeyError) as error:
        raise RuntimeError("bad") from error
    finally:
        pass
    while True:
        break
    return result and not False or None


if __name__ == "__main__":
    main(os.sys.argv)
