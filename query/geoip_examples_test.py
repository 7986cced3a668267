#!/usr/bin/env python3
"""The README's and kavrel-query(1)'s examples on GeoIP files, run as
written, on small files made here with the names they use: a GeoLite2-City
MaxMind DB file (written by MaxMind::DB::Writer, not kavrel) of two months,
and the GeoLite2 City CSV pair. Each command must succeed and give what it
says: the region that `lists regions | grep` finds, sets that hold the
networks of the place named and no others.

    geoip_examples_test.py KAVREL_QUERY SOURCE_DIR
"""
import ipaddress
import json
import os
import re
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]
SOURCE_DIR = sys.argv[2]

# name: (network, country code, {language: country}, {language: region}, city),
# each of an IPv4 network and of an IPv6 one
PLACES = [
    ("10.1.0.0/16", "DE", {"en": "Germany", "ru": "Германия"},
     {"en": "Bavaria", "ru": "Бавария", "de": "Bayern"}, "Munich"),
    ("10.2.0.0/16", "DE", {"en": "Germany", "ru": "Германия"},
     {"en": "Hesse", "ru": "Гессен", "de": "Hessen"}, "Frankfurt"),
    # A region of the same name in another country, which --country leaves out.
    ("10.3.0.0/16", "US", {"en": "United States", "ru": "США"},
     {"en": "Bavaria", "ru": "Бавария"}, "Bavaria Township"),
    ("2001:db8:1::/48", "DE", {"en": "Germany", "ru": "Германия"},
     {"en": "Bavaria", "ru": "Бавария", "de": "Bayern"}, "Munich"),
    ("2a00:1450::/32", "DE", {"en": "Germany", "ru": "Германия"},
     {"en": "Hesse", "ru": "Гессен", "de": "Hessen"}, "Frankfurt"),
    ("2600::/32", "US", {"en": "United States", "ru": "США"},
     {"en": "Bavaria", "ru": "Бавария"}, "Bavaria Township"),
]


def write_mmdb(work, name, places):
    networks = [[network, {"country": {"iso_code": code, "names": country},
                           "subdivisions": [{"names": region}],
                           "city": {"names": {"en": city}}}]
                for network, code, country, region, city in places]
    spec = os.path.join(work, name + ".json")
    with open(spec, "w", encoding="utf-8") as f:
        json.dump({"ip_version": 6, "alias_ipv6_to_ipv4": 1, "networks": networks}, f,
                  ensure_ascii=False)
    subprocess.run(["perl", os.path.join(SOURCE_DIR, "range_index/sources/testing/write_mmdb.pl"),
                    spec, os.path.join(work, name)], check=True)


def write_csv(work, places):
    for family in ("IPv4", "IPv6"):
        with open(os.path.join(work, f"GeoLite2-City-Blocks-{family}.csv"), "w") as f:
            f.write("network,geoname_id,registered_country_geoname_id,"
                    "represented_country_geoname_id,is_anonymous_proxy,is_satellite_provider,"
                    "postal_code,latitude,longitude,accuracy_radius\n")
            for i, (network, *_rest) in enumerate(places):
                if (":" in network) == (family == "IPv6"):
                    f.write(f"{network},{100 + i},{100 + i},,0,0,,,,\n")
    for language in ("en", "ru"):
        with open(os.path.join(work, f"GeoLite2-City-Locations-{language}.csv"), "w",
                  encoding="utf-8") as f:
            f.write("geoname_id,locale_code,continent_code,continent_name,country_iso_code,"
                    "country_name,subdivision_1_iso_code,subdivision_1_name,"
                    "subdivision_2_iso_code,subdivision_2_name,city_name,metro_code,"
                    "time_zone,is_in_european_union\n")
            for i, (_, code, country, region, city) in enumerate(places):
                f.write(f"{100 + i},{language},EU,Europe,{code},{country[language]},,"
                        f"{region[language]},,,{city},,,0\n")


def readme_commands():
    """The shell lines of the README's block of GeoLite2 examples, joined
    where a line goes on."""
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"```sh\n(# Open a GeoLite2 file.*?)```", text, re.S).group(1)
    commands, current = [], ""
    for line in block.splitlines():
        if line.startswith("#") and not current:
            continue
        current += line.rstrip("\\").rstrip() + " "
        if not line.endswith("\\") and not line.endswith("|"):
            commands.append(current.strip())
            current = ""
    return commands


def man_commands():
    with open(os.path.join(SOURCE_DIR, "share/man/kavrel-query.1"), encoding="utf-8") as f:
        text = f.read()
    return [line[3:].replace("\\-", "-") for line in text.splitlines()
            if line.startswith(".B kavrel\\-query") and "GeoLite2" in line]


def nft_networks(path, ipv6=False):
    """The networks of the file's IPv4 set, or of its IPv6 one."""
    with open(path) as f:
        text = f.read()
    networks = []
    for body in re.findall(r"add element inet \S+ (\S+) \{\n(.*?)\n\}", text, re.S):
        if body[0].endswith("_v6") != ipv6:
            continue
        for element in body[1].split(","):
            element = element.strip()
            if not element:
                continue
            first, _, last = element.partition("-")
            networks += ipaddress.summarize_address_range(
                ipaddress.ip_address(first), ipaddress.ip_address(last or first))
    return list(ipaddress.collapse_addresses(networks))


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        write_mmdb(work, "GeoLite2-City.mmdb", PLACES)
        write_mmdb(work, "GeoLite2-City-2026-12.mmdb", PLACES[:2])
        write_mmdb(work, "GeoLite2-City-2027-01.mmdb", PLACES)
        write_csv(work, PLACES)
        env = dict(os.environ, PATH=os.path.dirname(QUERY) + os.pathsep + os.environ["PATH"],
                   LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
        commands = readme_commands() + man_commands()
        if not any("--country" in command for command in commands):
            failures.append("no example of --country")
        for command in commands:
            if command.startswith("kavrel "):
                continue  # the window
            result = subprocess.run(["bash", "-o", "pipefail", "-c", command],
                                    cwd=work, env=env, capture_output=True, text=True)
            if result.returncode != 0:
                failures.append(f"{command}: status {result.returncode}: {result.stderr.strip()}")
            elif "grep" in command and not result.stdout.strip():
                failures.append(f"{command}: found nothing")
        # The sets of both families.
        expected = {
            "bavaria.nft": ([ipaddress.IPv4Network("10.1.0.0/16")],
                            [ipaddress.IPv6Network("2001:db8:1::/48")]),
            "de.nft": ([ipaddress.IPv4Network("10.1.0.0/16"), ipaddress.IPv4Network("10.2.0.0/16")],
                       [ipaddress.IPv6Network("2001:db8:1::/48"),
                        ipaddress.IPv6Network("2a00:1450::/32")]),
        }
        for name, (ipv4, ipv6) in expected.items():
            path = os.path.join(work, name)
            if not os.path.exists(path):
                failures.append(f"{name}: not written")
            elif nft_networks(path) != ipv4 or nft_networks(path, True) != ipv6:
                failures.append(f"{name}: holds {nft_networks(path)}, {nft_networks(path, True)}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"PASS: {len(commands)} examples")


main()
