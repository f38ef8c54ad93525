#!/usr/bin/env python3
"""A second, independent implementation of the template normalisation.

Generates random raw template records (seeded, so runs repeat) and prints one
JSON line per case: {"args": <normalize_preset arguments>, "expect": <answer>},
where the answer is {"ok": true, "result": record} or {"ok": false, "error": text}.
The C++ test feeds each `args` to the command service and compares.

Choices the rules leave open follow this project: arrays and records turn into
their compact JSON text, and a cut inside a surrogate pair drops the character.
"""

import argparse
import json
import math
import random
import re
import unicodedata

MISSING = object()

# Trimming: tab, LF, VT, FF, CR, U+2028, U+2029, U+FEFF and category Zs.
def is_space(c):
    return c in "\t\n\x0b\x0c\r\u2028\u2029\ufeff" or unicodedata.category(c) == "Zs"


def trim(s):
    start, end = 0, len(s)
    while start < end and is_space(s[start]):
        start += 1
    while end > start and is_space(s[end - 1]):
        end -= 1
    return s[start:end]


def cut(s, units):
    out, used = [], 0
    for c in s:
        width = 2 if ord(c) > 0xFFFF else 1
        if used + width > units:
            break
        out.append(c)
        used += width
    return "".join(out)


def utf16_length(s):
    return sum(2 if ord(c) > 0xFFFF else 1 for c in s)


def js_number_text(x):
    """ECMAScript Number::toString for finite doubles."""
    x = float(x)
    if x == 0:
        return "0"
    if x < 0:
        return "-" + js_number_text(-x)
    mantissa, _, exponent = repr(x).partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0")
    point = len(whole) + (int(exponent) if exponent else 0)  # digits before the decimal point
    leading = len(whole + fraction) - len((whole + fraction).lstrip("0"))
    point -= leading
    digits = digits.rstrip("0") or "0"
    k, n = len(digits), point
    if k <= n <= 21:
        return digits + "0" * (n - k)
    if 0 < n <= 21:
        return digits[:n] + "." + digits[n:]
    if -6 < n <= 0:
        return "0." + "0" * (-n) + digits
    e = n - 1
    sign = "+" if e >= 0 else "-"
    return digits[0] + ("." + digits[1:] if k > 1 else "") + "e" + sign + str(abs(e))


def is_falsy(v):
    if v is MISSING or v is None or v is False:
        return True
    if isinstance(v, bool):
        return False
    if isinstance(v, (int, float)):
        return v == 0 or (isinstance(v, float) and math.isnan(v))
    if isinstance(v, str):
        return v == ""
    return False


def to_text(v):
    if is_falsy(v):
        return ""
    if isinstance(v, str):
        return v
    if v is True:
        return "true"
    if isinstance(v, (int, float)):
        return js_number_text(v)
    return json.dumps(v, ensure_ascii=False, separators=(",", ":"))


def safe_text(v, limit=80):
    return cut(trim(to_text(v)), limit)


def valid_color(v, fallback):
    t = to_text(v)
    return t.upper() if re.fullmatch(r"#[0-9A-Fa-f]{6}", t) else fallback


DECIMAL = re.compile(r"[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")


def js_number(v):
    if v is True:
        return 1.0
    if isinstance(v, (int, float)):
        return float(v)
    if isinstance(v, str):
        t = trim(v)
        if t == "":
            return 0.0
        if t in ("Infinity", "+Infinity"):
            return math.inf
        if t == "-Infinity":
            return -math.inf
        for prefix, base in (("0x", 16), ("0o", 8), ("0b", 2)):
            if t[:2].lower() == prefix and len(t) > 2:
                try:
                    return float(int(t[2:], base))
                except ValueError:
                    return math.nan
        return float(t) if DECIMAL.fullmatch(t) else math.nan
    return math.nan


def clamp_logo_size(v):
    if is_falsy(v):
        return 0.2
    n = js_number(v)
    if math.isnan(n):
        return 0.2
    return min(max(n, 0.1), 0.28)


def base36(n):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    out = ""
    while True:
        n, r = divmod(n, 36)
        out = digits[r] + out
        if n == 0:
            return out


def make_preset_id(name, now_ms):
    text = unicodedata.normalize("NFD", name or "vorlage")
    text = "".join(c for c in text if not 0x300 <= ord(c) <= 0x36F).lower()
    slug = re.sub(r"[^a-z0-9]+", "-", text).strip("-") or "vorlage"
    return "custom-" + slug + "-" + base36(now_ms)


ID_RULE = re.compile(r"[cC][uU][sS][tT][oO][mM]-[A-Za-z0-9._-]+")
LOGO_PREFIX = re.compile(r"data:image/(png|jpeg|webp);", re.IGNORECASE | re.ASCII)


def normalize(raw, preserve_id, now_ms):
    if not isinstance(raw, (dict, list)):
        raise ValueError("Ungültige Vorlagendaten.")
    get = (lambda k: raw.get(k, MISSING)) if isinstance(raw, dict) else (lambda k: MISSING)
    name = safe_text(get("name"), 60)
    if not name:
        raise ValueError("Vorlagenname fehlt.")
    logo = get("logo")
    logo = logo if isinstance(logo, str) and LOGO_PREFIX.match(logo) else None
    if logo is not None and utf16_length(logo) > 1200000:
        raise ValueError("Logo in „" + name + "“ ist zu groß.")
    raw_id = to_text(get("id"))
    record = {}
    record["id"] = raw_id if preserve_id and ID_RULE.fullmatch(raw_id) else make_preset_id(name, now_ms)
    record["name"] = name
    record["subtitle"] = safe_text(get("subtitle"), 80) or "Eigene Vorlage"
    record["foreground"] = valid_color(get("foreground"), "#0F172A")
    record["background"] = valid_color(get("background"), "#FFFFFF")
    dot = get("dotStyle")
    record["dotStyle"] = dot if dot in ("rounded", "dots", "classy-rounded", "square") else "rounded"
    corner = get("cornerStyle")
    record["cornerStyle"] = corner if corner in ("extra-rounded", "rounded", "square") else "extra-rounded"
    record["cornerDotStyle"] = "rounded"
    record["logo"] = logo
    record["logoSize"] = clamp_logo_size(get("logoSize"))
    record["filenamePrefix"] = safe_text(get("filenamePrefix"), 30) or "QR"
    record["defaultCompany"] = safe_text(get("defaultCompany"), 80)
    scheme = get("filenameScheme")
    schemes = ("station-city", "city-station", "company-station-city", "company-branch-city",
               "company-station-branch-city")
    record["filenameScheme"] = scheme if scheme in schemes else "station-city"
    return record


# Random input -----------------------------------------------------------------

SPACES = ["\t", "\n", "\x0b", "\x0c", "\r", " ", "\u00a0", "\u1680", "\u2003", "\u202f", "\u3000",
          "\u2028", "\u2029", "\ufeff", "\u200b", "\x85"]
LETTERS = list("abcXYZ019 .-_&?/") + ["ä", "ß", "É", "ñ", "İ", "Σ", "ø", "Ⅻ", "ﬁ", "😀", "𝒜", "\u0301", "字", "ǅ"]


def rand_text(rng, longest=90):
    n = rng.choice([0, 1, 3, 8, 30, 59, 60, 61, 79, 80, 81, longest])
    pool = LETTERS + SPACES
    s = "".join(rng.choice(pool) for _ in range(n))
    if rng.random() < 0.3:
        s = rng.choice(SPACES) + s + rng.choice(SPACES)
    return s


def rand_number(rng):
    return rng.choice([0, -0.0, 1, -1, 2024, 0.05, 0.1, 0.2, 0.25, 0.28, 0.5, 1.5, 1e21, 1e-7, 123456.789,
                       rng.uniform(-1, 1), rng.randint(-10**6, 10**6)])


def rand_value(rng, texts):
    kind = rng.random()
    if kind < 0.55:
        return rng.choice(texts) if rng.random() < 0.6 else rand_text(rng)
    if kind < 0.7:
        return rand_number(rng)
    if kind < 0.8:
        return rng.choice([True, False, None])
    if kind < 0.9:
        return rng.choice([[], [1, "a"], {}, {"a": [True, None]}, ["x y", 2]])
    return rand_text(rng)


def rand_logo(rng):
    prefix = rng.choice(["data:image/png;", "DATA:IMAGE/PNG;", "data:image/jpeg;", "data:image/WebP;",
                         "data:image/svg+xml;", "data:image/png,", "data:image/gif;", "image/png;", ""])
    body = rng.choice(["base64,AAAA", "", "x" * 50])
    if rng.random() < 0.004:
        body = "A" * (1200000 - len(prefix) + rng.choice([-1, 0, 1]))
    return prefix + body


def rand_record(rng):
    fields = {
        "id": lambda: rng.choice(["custom-team.A_1", "Custom-X", "CUSTOM-a-b", "custom-", "custom-ä", "team-1",
                                  "custom-x y", "custom-x\n", " custom-x", 2024, None, ""]),
        "name": lambda: rand_value(rng, ["Lumora", "Müller & Söhne", "Straße", "???", "  ", "x" * 70,
                                         "a" * 59 + " b", "😀" * 31]),
        "subtitle": lambda: rand_value(rng, ["", "Navy / Pink", "  Weiß  "]),
        "foreground": lambda: rand_value(rng, ["#0f172a", "#0F172", "0F172A", "#0F172A\n", "#GGGGGG", "#abcdef"]),
        "background": lambda: rand_value(rng, ["#ffffff", "#FFF", "red", " #FFFFFF"]),
        "dotStyle": lambda: rand_value(rng, ["rounded", "dots", "classy-rounded", "square", "Rounded", "extra-rounded"]),
        "cornerStyle": lambda: rand_value(rng, ["extra-rounded", "rounded", "square", "dots", "Square"]),
        "cornerDotStyle": lambda: rand_value(rng, ["square", "rounded"]),
        "logo": lambda: rand_logo(rng) if rng.random() < 0.7 else rand_value(rng, [""]),
        "logoSize": lambda: rng.choice(["0", "0.25", "abc", "", " 0.2 ", ".5", "5.", "1e-1", "0x10", "-0", "1e",
                                        "Infinity", "-Infinity", "1_0", "+.3", "\u00a00.15\u3000", True, False,
                                        None, 0, 0.05, 0.5, 0.17, -3, 1e300]),
        "filenamePrefix": lambda: rand_value(rng, ["", "QR", "Lumora-QR", "y" * 40]),
        "defaultCompany": lambda: rand_value(rng, ["", "Muster GmbH", "z" * 90]),
        "filenameScheme": lambda: rand_value(rng, ["station-city", "city-station", "company-station-city",
                                                   "company-branch-city", "company-station-branch-city",
                                                   "Station-City", "other"]),
        "_builtin": lambda: rng.choice([True, False]),
        "extra": lambda: "dropped",
    }
    record = {}
    keys = list(fields)
    rng.shuffle(keys)
    for key in keys:
        if rng.random() < 0.75:
            record[key] = fields[key]()
    return record


def rand_raw(rng):
    r = rng.random()
    if r < 0.04:
        return rng.choice([None, 5, "text", True, False, 0])
    if r < 0.06:
        return rng.choice([[], [1, 2], {}])
    if r < 0.07:
        return MISSING
    return rand_record(rng)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=3000)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    for _ in range(options.count):
        raw = rand_raw(rng)
        args = {}
        if raw is not MISSING:
            args["raw"] = raw
        preserve = rng.choice([True, False, MISSING])
        if preserve is not MISSING:
            args["preserveId"] = preserve
        now_ms = rng.randint(0, 2**42)
        args["nowMs"] = now_ms
        try:
            expect = {"ok": True, "result": normalize(None if raw is MISSING else raw,
                                                      preserve is not False, now_ms)}
        except ValueError as error:
            expect = {"ok": False, "error": str(error)}
        print(json.dumps({"args": args, "expect": expect}, ensure_ascii=False, separators=(",", ":")))


if __name__ == "__main__":
    main()
