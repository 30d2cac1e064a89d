# FF1 (NIST SP 800-38G) over AES from python3-cryptography, with Python's
# own integers: the control for long inputs (num() serves the numeral
# conversions' control too). Prints one line per case:
# radix key tweak numerals-in encrypted-out, numerals as 4-hex-digit groups.
import random, sys

sys.set_int_max_str_digits(0)

def num(x, radix):
    if radix <= 36:
        return int(''.join('0123456789abcdefghijklmnopqrstuvwxyz'[d] for d in x), radix) if x else 0
    if len(x) <= 64:
        v = 0
        for d in x: v = v * radix + d
        return v
    h = len(x) // 2
    return num(x[:h], radix) * radix ** (len(x) - h) + num(x[h:], radix)

def digits(value, radix, m):
    if m <= 64:
        out = []
        for _ in range(m):
            value, r = divmod(value, radix)
            out.append(r)
        return out[::-1]
    h = m // 2
    hi, lo = divmod(value, radix ** (m - h))
    return digits(hi, radix, h) + digits(lo, radix, m - h)

def ff1(key, tweak, radix, x, encrypt):
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    aes = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    n = len(x); u = n // 2; v = n - u; t = len(tweak)
    a, b_ = x[:u], x[u:]
    b = ((radix ** v - 1).bit_length() + 7) // 8
    d = 4 * ((b + 3) // 4) + 4
    p = bytes([1, 2, 1]) + radix.to_bytes(3, 'big') + bytes([10, u % 256]) + n.to_bytes(4, 'big') + t.to_bytes(4, 'big')
    for step in range(10):
        i = step if encrypt else 9 - step
        src = b_ if encrypt else a
        q = tweak + bytes((-t - b - 1) % 16) + bytes([i]) + num(src, radix).to_bytes(b, 'big')
        r = aes.update(p)
        blocks = q
        for k in range(0, len(blocks), 16):
            r = aes.update(bytes(x ^ y for x, y in zip(r, blocks[k:k + 16])))
        s = r
        j = 1
        while len(s) < d:
            s += aes.update(bytes(x ^ y for x, y in zip(r, j.to_bytes(16, 'big'))))
            j += 1
        y = int.from_bytes(s[:d], 'big')
        m = u if i % 2 == 0 else v
        if encrypt:
            c = (num(a, radix) + y) % radix ** m
            a, b_ = b_, digits(c, radix, m)
        else:
            c = (num(b_, radix) - y) % radix ** m
            b_, a = a, digits(c, radix, m)
    return a + b_

if __name__ == '__main__':
    rng = random.Random(17)
    cases = [(10, 16370), (10, 16371), (26, 16384), (36, 9000), (62, 4001), (16, 2048), (10, 801), (26, 1200), (10, 12)]
    for radix, n in cases:
        key = bytes(rng.randrange(256) for _ in range(rng.choice([16, 32])))
        tweak = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 20)))
        x = [rng.randrange(radix) for _ in range(n)]
        out = ff1(key, tweak, radix, x, True)
        assert ff1(key, tweak, radix, out, False) == x
        print(radix, key.hex(), tweak.hex() or '-', ''.join('%04x' % d for d in x), ''.join('%04x' % d for d in out))
