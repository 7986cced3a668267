#!/usr/bin/env python3
"""kavrel-query export --format csv in a real database: a throwaway
PostgreSQL (initdb in a temporary folder, a Unix socket only, stopped at the
end) COPYs the sample's export into a table with an inet column and a GiST
index (inet_ops), and a join of 10,000 random addresses (>>=) must give the
places of lookup --best. Skipped, with a message, where PostgreSQL is not
installed.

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
    table = os.path.join(work, "places.csv")
    subprocess.run([QUERY, "--database", SAMPLE, "export", "--format", "csv",
                    "--output", table], check=True)
    rng = random.Random(3)
    rows = [line.split(",", 1)[0] for line in open(table, encoding="utf-8")][1:]
    addresses = []
    for i in range(10000):
        if i % 2:
            network = ipaddress.IPv4Network(rng.choice(rows))
            addresses.append(str(network.network_address +
                                 rng.randrange(network.num_addresses)))
        else:
            addresses.append(str(ipaddress.IPv4Address(rng.getrandbits(32))))
    with open(os.path.join(work, "addresses.txt"), "w") as out:
        out.write("\n".join(addresses) + "\n")
    for path in (table, os.path.join(work, "addresses.txt")):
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
SELECT host(a.ip), coalesce(p.district, '-'), coalesce(p.region, '-'), coalesce(p.city, '-')
  FROM addresses a LEFT JOIN places p ON p.network >>= a.ip;
"""
    result = run(os.path.join(bin_dir, "psql"), "-h", work, "-U", "kavrel",
                 "-d", "postgres", "-X", "-q", "-A", "-t", "-F", "\t",
                 "-v", "ON_ERROR_STOP=1", input=script)
    joined = {}
    for row in result.stdout.splitlines():
        ip, *place = row.split("\t")
        if ip in joined and joined[ip] != place:
            print(f"FAIL: {ip} is in two blocks")
            sys.exit(1)
        joined[ip] = place
    best = subprocess.run([QUERY, "--database", SAMPLE, "lookup", "--best"],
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
    print("PASS: the CSV export in PostgreSQL" if failures == 0 else
          f"{failures} failures")
    sys.exit(1 if failures else 0)
finally:
    if started:
        subprocess.run([*as_user, os.path.join(bin_dir, "pg_ctl"), "-D", data,
                        "-m", "immediate", "stop"], capture_output=True)
    shutil.rmtree(work, ignore_errors=True)
