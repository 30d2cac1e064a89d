# Numeral strings of random lengths (1 to 100,000) and radixes with the
# numbers they spell, by Python's int() (radixes up to 36) or Python's own
# arithmetic: the control for the numeral conversions. One line per case:
# radix, the numerals as 4-hex-digit groups, the number in hexadecimal.
import random, sys
sys.set_int_max_str_digits(0)
from ff1_reference import num as value_of
rng = random.Random(5)
radixes = [10, 36, 26, 16, 62, 2, 3, 7, 255, 1000, 65535, 65536]
lengths = [1, 2, 399, 400, 401, 431, 432, 433, 864, 865, 1000, 100000, 100000]
lengths += [int(10 ** rng.uniform(0, 5)) for _ in range(90)]
for i, n in enumerate(lengths):
    radix = radixes[i % len(radixes)] if n < 30000 else rng.choice([10, 36, 26])
    shape = i % 5
    if shape == 0: x = [radix - 1] * n
    elif shape == 1: x = [0] * rng.randrange(n) ; x += [rng.randrange(radix) for _ in range(n - len(x))]
    else: x = [rng.randrange(radix) for _ in range(n)]
    v = value_of(x, radix)
    print(radix, ''.join('%04x' % d for d in x), '%x' % v)
