#!/usr/bin/env python3
"""Builds the map's offline reference layers at build time.

coastline.json: coastlines and national borders from the crude binned GSHHG files of Debian's
gmt-gshhg-low, read through ncdump (netcdf-bin), as {"coast": [[lon, lat, lon, lat, ...], ...],
"borders": [...]}, degrees with two decimals (about 1 km, far finer than the crude data).

airports.json: the built-in airport table (ICAO code, name, country) joined with the coordinates
of the weather stations of Debian's weather-util-data (stations.gz, in radians), as
[[icao, name, country, lat, lon], ...]; airports without a station are left out.
"""

import argparse
import gzip
import json
import math
import re
import subprocess
import sys


FILL_SHORT = -32767


def read_variables(ncdump, path, names):
    text = subprocess.run([ncdump, "-v", ",".join(names), path], check=True,
                          capture_output=True, text=True).stdout
    data = text.split("\ndata:", 1)[1]
    values = {}
    for chunk in data.split(";"):
        if "=" not in chunk:
            continue
        name, body = chunk.split("=", 1)
        name = name.strip()
        if name in names:
            # ncdump writes a value equal to the netCDF default fill value as "_": for the 16-bit
            # relative coordinates that is -32767, a real position in the bin.
            values[name] = [FILL_SHORT if v == "_" else int(v) for v in re.findall(r"-?\d+|_", body)]
    missing = [n for n in names if n not in values]
    if missing:
        sys.exit(f"{path}: no variable {', '.join(missing)}")
    return values


def unsigned16(v):
    return v + 65536 if v < 0 else v


def bin_corner(b, bin_degrees, bins_across):
    """South-west corner of bin b: bins run west to east from 0 degrees, north to south from 90."""
    lon = (b % bins_across) * bin_degrees
    lat = 90.0 - (b // bins_across + 1) * bin_degrees
    return lon, lat


def segments(values, count_of, keep):
    bin_minutes = values["Bin_size_in_minutes"][0]
    bins_across = values["N_bins_in_360_longitude_range"][0]
    bin_degrees = bin_minutes / 60.0
    first_segment = values["Id_of_first_segment_in_a_bin"]
    segments_in_bin = values["N_segments_in_a_bin"]
    first_point = values["Id_of_first_point_in_a_segment"]
    dx = values["Relative_longitude_from_SW_corner_of_bin"]
    dy = values["Relative_latitude_from_SW_corner_of_bin"]
    lines = []
    for b in range(len(first_segment)):
        lon0, lat0 = bin_corner(b, bin_degrees, bins_across)
        for s in range(first_segment[b], first_segment[b] + segments_in_bin[b]):
            n, level = count_of(s)
            if not keep(level) or n < 2:
                continue
            line = []
            for p in range(first_point[s], first_point[s] + n):
                lon = lon0 + unsigned16(dx[p]) * bin_degrees / 65535.0
                lat = lat0 + unsigned16(dy[p]) * bin_degrees / 65535.0
                if lon > 180.0:
                    lon -= 360.0
                line += [round(lon, 2), round(lat, 2)]
            lines.append(line)
    return lines


COMMON = ["Bin_size_in_minutes", "N_bins_in_360_longitude_range", "Id_of_first_segment_in_a_bin",
          "N_segments_in_a_bin", "Id_of_first_point_in_a_segment",
          "Relative_longitude_from_SW_corner_of_bin", "Relative_latitude_from_SW_corner_of_bin"]


def coastlines(ncdump, path):
    v = read_variables(ncdump, path, COMMON + ["Embedded_npts_levels_exit_entry_for_a_segment"])
    info = v["Embedded_npts_levels_exit_entry_for_a_segment"]
    # Per segment: point count in the bits above 9, hierarchy level in bits 6-8 (1 land and sea,
    # 2 lakes, 3 islands in lakes, 4 ponds).
    return segments(v, lambda s: (info[s] >> 9, (info[s] >> 6) & 7), lambda level: level <= 2)


def borders(ncdump, path):
    v = read_variables(ncdump, path, COMMON + ["N_points_for_a_segment", "Hierarchial_level_of_a_segment"])
    n = v["N_points_for_a_segment"]
    level = v["Hierarchial_level_of_a_segment"]
    # Level 1: national boundaries (2 states of a country, 3 marine boundaries).
    # Point counts are unsigned 16-bit numbers kept in a signed short.
    return segments(v, lambda s: (unsigned16(n[s]), level[s]), lambda lv: lv == 1)


def station_locations(path):
    located = {}
    code = None
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"\[(\w{4})\]", line)
            if m:
                code = m.group(1).upper()
                continue
            m = re.match(r"location = \(([-\d.]+), ([-\d.]+)\)", line)
            if m and code:
                located[code] = (math.degrees(float(m.group(1))), math.degrees(float(m.group(2))))
                code = None
    return located


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ncdump", required=True)
    parser.add_argument("--coast", required=True, help="binned GSHHS file")
    parser.add_argument("--border", required=True, help="binned border file")
    parser.add_argument("--stations", required=True, help="weather-util stations.gz")
    parser.add_argument("--airports-in", required=True)
    parser.add_argument("--coastline-out", required=True)
    parser.add_argument("--airports-out", required=True)
    args = parser.parse_args()

    layers = {"coast": coastlines(args.ncdump, args.coast), "borders": borders(args.ncdump, args.border)}
    with open(args.coastline_out, "w", encoding="utf-8") as f:
        json.dump(layers, f, separators=(",", ":"))

    located = station_locations(args.stations)
    with open(args.airports_in, encoding="utf-8") as f:
        table = json.load(f)
    airports = []
    for icao, name, country in table:
        if icao in located:
            lat, lon = located[icao]
            airports.append([icao, name, country, round(lat, 4), round(lon, 4)])
    with open(args.airports_out, "w", encoding="utf-8") as f:
        json.dump(airports, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
