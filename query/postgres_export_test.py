#!/usr/bin/env python3
"""kavrel-query export --format csv and csv-ranges in a real database: a
throwaway PostgreSQL (initdb in a temporary folder, a Unix socket only,
stopped at the end) COPYs the exports of the sample with IPv6 lines added
into a table with an inet column and a GiST index (inet_ops), and into one
of ranges (their numbers numeric, for IPv6's 128 bits) with a GiST index on
int8range(first_int, last_int) of the IPv4 rows; a join of 10,000 random
addresses of both families with either (>>=; @> for IPv4, BETWEEN for
IPv6) must give the places of lookup --best. Skipped, with a message, where
PostgreSQL is not installed.

    query/postgres_export_test.py KAVREL_QUERY SAMPLE_DIR
"""
import glob
import ipaddress
import os
import pwd
import random
import shutil
import subprocess
import sys
import tempfile

QUERY = sys.argv[1]
SAMPLE = os.path.join(sys.argv[2], "cidr_ru_master_index.db")

servers = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"),
                 key=lambda path: int(path.split("/")[4]))
if not servers:
    print("SKIP: PostgreSQL is not installed")
    sys.exit(0)
bin_dir = os.path.dirname(servers[-1])

# PostgreSQL refuses to run as root: then it runs as its own user.
as_user = []
owner = None
if os.geteuid() == 0:
    try:
        owner = pwd.getpwnam("postgres")
    except KeyError:
        print("SKIP: running as root and there is no postgres user")
        sys.exit(0)
    as_user = ["runuser", "-u", "postgres", "--"]


def run(*command, **options):
    return subprocess.run([*as_user, *command], check=True, text=True,
                          capture_output=True, **options)


work = tempfile.mkdtemp(prefix="kavrel-pg-")
data = os.path.join(work, "data")
started = False
try:
    if owner:
        os.chown(work, owner.pw_uid, owner.pw_gid)
    rng = random.Random(3)
    # The sample with IPv6 lines of its cities, some nested in others.
    database = os.path.join(work, "dual.db")
    with open(SAMPLE, "rb") as f:
        sample = f.read()
    with open(database, "wb") as out:
        out.write(sample)
        places = [line.split(b"\t")[3:7] for line in sample.splitlines()[:500]]
        for i in range(400):
            prefix = rng.choice([32, 40, 48, 56, 64])
            first = ((0x2a00 << 112) | rng.getrandbits(104)) >> (128 - prefix) << (128 - prefix)
            network = ipaddress.IPv6Network((first, prefix))
            text = f"{network[0]} - {network[-1]}".encode()
            out.write(b"0\t0\t" + text + b"\t" + b"\t".join(rng.choice(places)) + b"\r\n")
    table = os.path.join(work, "places.csv")
    subprocess.run([QUERY, "--database", database, "export", "--format", "csv",
                    "--output", table], check=True)
    ranges = os.path.join(work, "ranges.csv")
    subprocess.run([QUERY, "--database", database, "export", "--format", "csv-ranges",
                    "--output", ranges], check=True)
    rows = [line.split(",", 1)[0] for line in open(table, encoding="utf-8")][1:]
    ipv6_rows = [row for row in rows if ":" in row]
    if not ipv6_rows:
        print("FAIL: no IPv6 row in the CIDR table")
        sys.exit(1)
    # Each range's numbers are its addresses'.
    for line in list(open(ranges, encoding="utf-8"))[1:]:
        first, last, first_int, last_int = line.split(",")[:4]
        if (int(ipaddress.ip_address(first)) != int(first_int) or
                int(ipaddress.ip_address(last)) != int(last_int)):
            print(f"FAIL: a range's numbers are not its addresses: {line}")
            sys.exit(1)
    addresses = []
    for i in range(10000):
        ipv6 = i % 4 >= 2
        if i % 2:
            network = ipaddress.ip_network(rng.choice(ipv6_rows if ipv6 else rows))
            addresses.append(str(network.network_address +
                                 rng.randrange(network.num_addresses)))
        elif ipv6:
            addresses.append(str(ipaddress.IPv6Address((0x2a00 << 112) +
                                                       rng.getrandbits(104))))
        else:
            addresses.append(str(ipaddress.IPv4Address(rng.getrandbits(32))))
    with open(os.path.join(work, "addresses.txt"), "w") as out:
        out.write("\n".join(addresses) + "\n")
    for path in (table, ranges, os.path.join(work, "addresses.txt")):
        os.chmod(path, 0o644)

    run(os.path.join(bin_dir, "initdb"), "-D", data, "-A", "trust", "-U",
        "kavrel", "--no-sync", "-E", "UTF8")
    run(os.path.join(bin_dir, "pg_ctl"), "-D", data, "-w", "-l",
        os.path.join(work, "log"), "-o",
        f"-c listen_addresses='' -c unix_socket_directories='{work}' -c fsync=off",
        "start")
    started = True
    script = f"""
CREATE TABLE places (network inet, district text, region text, city text, country text);
\\copy places FROM '{table}' WITH (FORMAT csv, HEADER true)
CREATE INDEX ON places USING gist (network inet_ops);
CREATE TABLE addresses (ip inet);
\\copy addresses FROM '{work}/addresses.txt'
ANALYZE;
CREATE TABLE place_ranges (first inet, last inet, first_int numeric, last_int numeric,
                           district text, region text, city text, country text);
\\copy place_ranges FROM '{ranges}' WITH (FORMAT csv, HEADER true)
CREATE INDEX ON place_ranges USING gist (int8range(first_int::bigint, last_int::bigint, '[]'))
  WHERE family(first) = 4;
ANALYZE;
SELECT 'inet', host(a.ip), coalesce(p.district, '-'), coalesce(p.region, '-'), coalesce(p.city, '-')
  FROM addresses a LEFT JOIN places p ON p.network >>= a.ip;
SELECT 'int8range', host(a.ip), coalesce(r.district, '-'), coalesce(r.region, '-'), coalesce(r.city, '-')
  FROM addresses a LEFT JOIN place_ranges r
    ON family(a.ip) = 4 AND family(r.first) = 4
       AND int8range(r.first_int::bigint, r.last_int::bigint, '[]') @> (a.ip - '0.0.0.0'::inet)
  WHERE family(a.ip) = 4;
SELECT 'int8range', host(a.ip), coalesce(r.district, '-'), coalesce(r.region, '-'), coalesce(r.city, '-')
  FROM addresses a LEFT JOIN place_ranges r
    ON family(r.first) = 6 AND a.ip BETWEEN r.first AND r.last
  WHERE family(a.ip) = 6;
SELECT 'mismatch', count(*) FROM place_ranges
  WHERE family(first) = 4 AND (host(first) <> host('0.0.0.0'::inet + first_int::bigint)
     OR host(last) <> host('0.0.0.0'::inet + last_int::bigint) OR first_int > last_int);
"""
    result = run(os.path.join(bin_dir, "psql"), "-h", work, "-U", "kavrel",
                 "-d", "postgres", "-X", "-q", "-A", "-t", "-F", "\t",
                 "-v", "ON_ERROR_STOP=1", input=script)
    joins = {"inet": {}, "int8range": {}}
    for row in result.stdout.splitlines():
        kind, ip, *place = row.split("\t")
        if kind == "mismatch":
            if ip != "0":
                print(f"FAIL: {ip} ranges whose numbers are not their addresses")
                sys.exit(1)
            continue
        joined = joins[kind]
        if ip in joined and joined[ip] != place:
            print(f"FAIL: {ip} is in two {kind} rows")
            sys.exit(1)
        joined[ip] = place
    if joins["inet"] != joins["int8range"]:
        print("FAIL: the range join and the CIDR join differ")
        sys.exit(1)
    joined = joins["inet"]
    best = subprocess.run([QUERY, "--database", database, "lookup", "--best"],
                          input="\n".join(addresses) + "\n", text=True,
                          capture_output=True).stdout
    failures = 0
    for row in best.splitlines():
        fields = row.split("\t")
        expected = ["-", "-", "-"] if fields[1] == "not found" else fields[1:4]
        if joined.get(fields[0]) != expected:
            failures += 1
            if failures <= 5:
                print(f"FAIL: {fields[0]}: PostgreSQL {joined.get(fields[0])}, "
                      f"lookup --best {expected}")
    if len(joined) != len(set(addresses)):
        print(f"FAIL: the join gave {len(joined)} addresses of {len(set(addresses))}")
        failures += 1
    print("PASS: the CSV exports in PostgreSQL" if failures == 0 else
          f"{failures} failures")
    sys.exit(1 if failures else 0)
finally:
    if started:
        subprocess.run([*as_user, os.path.join(bin_dir, "pg_ctl"), "-D", data,
                        "-m", "immediate", "stop"], capture_output=True)
    shutil.rmtree(work, ignore_errors=True)
