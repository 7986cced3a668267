"""What the Python tests of kavrel-query share: running it, and checking."""
import subprocess
import sys


def run(query, env, *args, status=0):
    """Standard output and error of kavrel-query ARGS, which must end with
    `status` (else the test stops, saying so)."""
    done = subprocess.run([query, *args], capture_output=True, env=env,
                          check=False)
    if done.returncode != status:
        sys.exit(f"{args}: status {done.returncode}, not {status}:\n"
                 f"{done.stderr.decode()}")
    return done.stdout.decode(), done.stderr.decode()


def check(what, got, expected):
    """Stops the test, saying what differs, unless got == expected."""
    if got != expected:
        sys.exit(f"{what}: got\n{got!r:.2000}\nexpected\n{expected!r:.2000}")
