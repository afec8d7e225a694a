#!/usr/bin/python3
"""Writes the tray's two icon files into a C++ source: gen_icons.py ON OFF OUT."""
import sys


def array(name, data):
    rows = []
    for i in range(0, len(data), 24):
        rows.append("".join("%d," % b for b in data[i:i + 24]))
    return ("extern const unsigned char %s[];\nextern const std::size_t %s_size;\n"
            "const unsigned char %s[] = {\n%s\n};\nconst std::size_t %s_size = %d;\n") % (
        name, name, name, "\n".join(rows), name, len(data))


def main():
    on, off, out = sys.argv[1:4]
    with open(on, "rb") as f:
        on_bytes = f.read()
    with open(off, "rb") as f:
        off_bytes = f.read()
    text = "#include <cstddef>\nnamespace vl::app {\n" + array("kTrayIconOn", on_bytes) + \
        array("kTrayIconOff", off_bytes) + "}  // namespace vl::app\n"
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
