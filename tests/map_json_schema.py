#!/usr/bin/python3
"""The JSON Schema and kelmar-convert must agree: what the converter writes
is valid, and a document is accepted by the converter exactly when the
schema accepts it.

usage: map_json_schema.py KELMAR_CONVERT SOURCE_DIR"""
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

convert, source = sys.argv[1], sys.argv[2]
with open(os.path.join(source, "docs", "map.schema.json")) as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failures = []

# What the converter writes, with and without a catalogue.
demo = os.path.join(source, "demo", "maps", "E1M1.qm")
for extra in ([], ["--textures", os.path.join(source, "demo", "textures")]):
    written = subprocess.run([convert, demo] + extra, check=True, capture_output=True).stdout
    for error in validator.iter_errors(json.loads(written)):
        failures.append(f"converter output {extra}: {error.message}")

tile = {"x": 0, "y": 0, "texture": "a", "flag": 0, "id": 0}
cases = [
    {"tiles": [tile], "sectors": [], "things": []},
    {},
    {"things": [{"x": -2147483648, "y": 2147483647, "flag": 255, "texture": " b ", "angle": 7,
                 "textureBytes": "62e9", "textureIndex": None}]},
    {"sectors": [{"x": 0, "y": 0, "x1": 1, "y1": 1, "class": -9, "texture": "", "textureIndex": 3}]},
    {"tiles": [dict(tile, flag=300)]},
    {"tiles": [dict(tile, x=2147483648)]},
    {"tiles": [dict(tile, x=1.5)]},
    {"tiles": [dict(tile, x="1")]},
    {"tiles": [dict(tile, angle=0)]},
    {"tiles": [{k: v for k, v in tile.items() if k != "id"}]},
    {"tiles": [dict(tile, texture="a,b")]},
    {"tiles": [dict(tile, texture="a\rb")]},
    {"tiles": [dict(tile, textureBytes="abc")]},
    {"tiles": [dict(tile, textureIndex=-1)]},
    {"tiles": {}},
    {"walls": []},
    [],
]
with tempfile.TemporaryDirectory() as folder:
    for number, case in enumerate(cases):
        path = os.path.join(folder, f"case{number}.json")
        with open(path, "w") as f:
            json.dump(case, f)
        result = subprocess.run([convert, path, "-o", os.path.join(folder, "out.qm")], capture_output=True, text=True)
        schema_ok = validator.is_valid(case)
        if (result.returncode == 0) != schema_ok:
            failures.append(f"{json.dumps(case)}: schema {'accepts' if schema_ok else 'refuses'}, "
                            f"kelmar-convert exit {result.returncode} {result.stderr.strip()}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
