#!/usr/bin/env python3
"""Writes a synthetic Go project for the service benchmark.

gen_project.py DIR MODELS [FILES]: MODELS struct types spread over FILES
model files (10 per file by default); every second model gets an existing
service file of a few hundred lines that lacks some required imports.
"""
import os
import sys


def model_file(pkg_index, names):
    out = ["package models", "", 'import "time"', ""]
    for n in names:
        out += [
            f"// {n} is a generated model.",
            f"type {n} struct {{",
            "\tID        uint   `gorm:\"primaryKey\"`",
            "\tName      string `gorm:\"size:255\"`",
            "\tCount     int64",
            "\tCreatedAt time.Time",
            "}",
            "",
        ]
    return "\n".join(out)


def service_file(name, funcs=24):
    out = [
        "package services",
        "",
        "import (",
        '\t"context"',
        '\t"fmt"',
        "",
        '\t"app/internal/dal"',
        ")",
        "",
    ]
    for i in range(funcs):
        out += [
            f"// Find{name}{i} looks up {name} records by name, page {i}.",
            f"func Find{name}{i}(ctx context.Context, name string, limit int) ([]string, error) {{",
            "\tvar names []string",
            f"\tq := dal.DB.WithContext(ctx).Table(\"{name.lower()}s\").Where(\"name LIKE ?\", name+\"%\")",
            "\tif limit > 0 {",
            "\t\tq = q.Limit(limit)",
            "\t}",
            "\tif err := q.Pluck(\"name\", &names).Error; err != nil {",
            f"\t\treturn nil, fmt.Errorf(\"find {name.lower()} {i}: %w\", err) // wrapped",
            "\t}",
            "\tfor i, n := range names {",
            "\t\tswitch {",
            "\t\tcase len(n) > 10:",
            "\t\t\tnames[i] = n[:10]",
            "\t\tdefault:",
            "\t\t}",
            "\t}",
            "\treturn names, nil",
            "}",
            "",
        ]
    return "\n".join(out)


def main():
    root, models = sys.argv[1], int(sys.argv[2])
    files = int(sys.argv[3]) if len(sys.argv) > 3 else max(1, models // 10)
    os.makedirs(os.path.join(root, "models"), exist_ok=True)
    os.makedirs(os.path.join(root, "services"), exist_ok=True)
    names = [f"Model{i:05d}" for i in range(models)]
    per = (models + files - 1) // files
    for f in range(files):
        chunk = names[f * per:(f + 1) * per]
        if chunk:
            with open(os.path.join(root, "models", f"m{f:04d}.go"), "w") as fh:
                fh.write(model_file(f, chunk))
    for i, n in enumerate(names):
        if i % 2 == 0:
            with open(os.path.join(root, "services", n.lower() + ".go"), "w") as fh:
                fh.write(service_file(n))


if __name__ == "__main__":
    main()
