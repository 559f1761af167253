"""Private user, mount and network namespaces for one test process, with
ordinary users in them when the machine's root runs the tests.

Inside, the test hosts resolve to 127.0.0.1 through a hosts file of ours and
a CA made for this run is trusted through the system bundle path, so the
shell reaches the test servers exactly as it would reach the real sites, and
nothing it does leaves the namespace.
"""

import atexit
import ctypes
import ipaddress
import os
import pathlib
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Set on the re-executed process; holds the namespaces it was started from, so
# that a stray copy of the variable in a normal shell cannot make us mount over
# the machine's own /etc/hosts.
_MARKER = "DORVI_E2E_SANDBOX"
_HOSTS = pathlib.Path("/etc/hosts")
_BUNDLE = pathlib.Path("/etc/ssl/certs/ca-certificates.crt")
# Where the ordinary users get their names, as a desktop's users have
# (dbus-daemon, for one, will not serve a uid without one).
_ACCOUNTS = (pathlib.Path("/etc/passwd"), pathlib.Path("/etc/group"))
# Where X servers put their sockets.
_X11_SOCKETS = pathlib.Path("/tmp/.X11-unix")
# Where Xvfb writes its compiled keymap: always server-0.xkm under -displayfd,
# so X servers of tests side by side would replace and delete each other's.
_XKM_DIR = pathlib.Path("/var/lib/xkb")

_current = None


# Ordinary users inside the namespaces, when the machine's root starts the
# run: the shell runs as the first, a case that needs two uses both. Mapped
# to the same ids outside, so their files are theirs on the machine too.
ORDINARY_USERS = (200000, 200001)
# Set on the re-executed process: the ordinary users mapped into it, or ""
# when there are none (a run started by a normal user).
_USERS_MARKER = "DORVI_E2E_USERS"
_PR_SET_PDEATHSIG = 1


def _namespaces():
    return ",".join(os.readlink(f"/proc/self/ns/{kind}") for kind in ("net", "mnt"))


def _inside():
    started_from = os.environ.get(_MARKER)
    if not started_from:
        return False
    if started_from == _namespaces():
        raise RuntimeError(f"{_MARKER} is set but this process shares the namespaces it names; "
                           "unset it and run the test again")
    return True


def inside():
    """Whether this process already runs in the test namespaces: before the
    re-execution, a test can still do what only the machine's root can."""
    return _inside()


def ordinary_users():
    """The uids of the ordinary users inside, first the shell's; empty when
    the run has none, and the shell runs as the namespace's root."""
    return tuple(int(uid) for uid in os.environ.get(_USERS_MARKER, "").split(",") if uid)


def _is_machine_root():
    """Root of the machine itself, not of a user namespace: the one that may
    map a range of other ids into a namespace it makes."""
    try:
        ranges = pathlib.Path("/proc/self/uid_map").read_text().split()
    except OSError:
        return False
    return os.geteuid() == 0 and ranges == ["0", "0", "4294967295"]


def _end_with_parent():
    """The run inside ends when the process that started it does (CTest ends
    that one on a timeout)."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
    if os.getppid() == 1:
        os.kill(os.getpid(), signal.SIGTERM)


# Run inside before the maps exist, so without privileges: waits for the
# word from outside that they do, then starts the command line, which the
# maps have made the namespace's root.
_WAIT_FOR_MAPS = """
import os, sys
fd = int(sys.argv[1])
word = os.read(fd, 3)
os.close(fd)
if word != b"go\\n":
    sys.exit(125)
os.execv(sys.argv[2], sys.argv[2:])
"""


def _run_with_ordinary_users(env):
    """Runs this command line in new user, mount and network namespaces
    whose root is ours and in which ORDINARY_USERS exist, and exits with its
    status. The maps can only be written from outside, once the namespace is
    there, and before the program inside starts: until then a small program
    waits, without privileges, and then starts it as the namespace's root."""
    read_end, write_end = os.pipe()
    # Every descriptor this process was handed goes on to the run inside.
    os.set_inheritable(read_end, True)
    child = subprocess.Popen(
        ["unshare", "--user", "--mount", "--net", "--", sys.executable, "-I", "-c", _WAIT_FOR_MAPS,
         str(read_end), sys.executable, *sys.orig_argv[1:]],
        env={**env, _USERS_MARKER: ",".join(map(str, ORDINARY_USERS))},
        close_fds=False)
    os.close(read_end)
    forwarded = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    for sig in forwarded:
        signal.signal(sig, lambda number, _: child.send_signal(number))
    ours = os.readlink("/proc/self/ns/user")
    deadline = time.monotonic() + 30
    while child.poll() is None and os.readlink(f"/proc/{child.pid}/ns/user") == ours:
        if time.monotonic() > deadline:
            child.kill()
            raise SystemExit("unshare made no user namespace within 30 s")
        time.sleep(0.002)
    if child.poll() is None:
        ranges = "0 0 1\n" + "".join(f"{uid} {uid} 1\n" for uid in ORDINARY_USERS)
        for kind in ("uid_map", "gid_map"):
            pathlib.Path(f"/proc/{child.pid}/{kind}").write_text(ranges)
        os.write(write_end, b"go\n")
    os.close(write_end)
    status = child.wait()
    sys.stdout.flush()
    sys.stderr.flush()
    os._exit(status if status >= 0 else 128 - status)


def reexec_inside():
    """Runs this process's command line again inside the test namespaces,
    and ends with it: as the machine's root, in namespaces with ordinary
    users (ordinary_users); otherwise under unshare --map-root-user, where
    the shell runs as the namespace's root.

    Called before any test runs, so the whole run happens inside."""
    if _inside():
        if ordinary_users():
            _end_with_parent()
        return
    env = dict(os.environ)
    env[_MARKER] = _namespaces()
    env.pop(_USERS_MARKER, None)
    sys.stdout.flush()
    sys.stderr.flush()
    if _is_machine_root():
        _run_with_ordinary_users(env)
    unshare = shutil.which("unshare") or "/usr/bin/unshare"
    os.execve(unshare,
              [unshare, "--map-root-user", "--mount", "--net", "--",
               sys.executable, *sys.orig_argv[1:]],
              env)


def _is_address(name):
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return False


def _run(*argv, cwd=None):
    done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


class Sandbox:
    """The namespaces' set-up: network, names, trust, and a scratch root."""

    def __init__(self, host_names):
        self.host_names = list(host_names)
        keep = os.environ.get("DORVI_E2E_KEEP") == "1"
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="dorvi-e2e-"))
        # The ordinary users reach their tests' folders in it, and no more.
        self.root.chmod(0o711)
        if keep:
            print(f"dorvi e2e: keeping {self.root}", file=sys.stderr)
        else:
            atexit.register(shutil.rmtree, self.root, True)
        self._bring_up_network()
        self._make_certificates()
        self._install_names_and_trust()

    def _bring_up_network(self):
        _run("ip", "link", "set", "lo", "up")
        # getaddrinfo with AI_ADDRCONFIG answers nothing on a loopback-only
        # host; one non-loopback address fixes that. Nothing is sent there.
        _run("ip", "link", "add", "t0", "type", "veth", "peer", "name", "t1")
        _run("ip", "addr", "add", "192.0.2.1/32", "dev", "t0")
        _run("ip", "link", "set", "t0", "up")
        _run("ip", "link", "set", "t1", "up")

    def _make_certificates(self):
        pki = self.root / "pki"
        pki.mkdir()
        san = ", ".join(f"{'IP' if _is_address(name) else 'DNS'}:{name}"
                        for name in self.host_names)
        (pki / "openssl.cnf").write_text(
            "[req]\n"
            "distinguished_name = dn\n"
            "prompt = no\n"
            "[dn]\n"
            "CN = unused\n"
            "[ca_ext]\n"
            "basicConstraints = critical, CA:TRUE\n"
            "keyUsage = critical, keyCertSign, cRLSign\n"
            "subjectKeyIdentifier = hash\n"
            "[server_ext]\n"
            "basicConstraints = critical, CA:FALSE\n"
            "keyUsage = critical, digitalSignature\n"
            "extendedKeyUsage = serverAuth\n"
            f"subjectAltName = {san}\n"
            "subjectKeyIdentifier = hash\n"
            "authorityKeyIdentifier = keyid\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _run("openssl", "req", "-x509", "-new", "-config", "openssl.cnf", "-extensions", "ca_ext",
             *ec, "-subj", "/CN=Dorvi end-to-end test CA", "-days", "7",
             "-keyout", "ca.key", "-out", "ca.crt", cwd=pki)
        _run("openssl", "req", "-new", "-config", "openssl.cnf", *ec,
             "-subj", f"/CN={self.host_names[0]}", "-keyout", "server.key", "-out", "server.csr",
             cwd=pki)
        _run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
             "-set_serial", "0x" + secrets.token_hex(8), "-days", "7",
             "-extfile", "openssl.cnf", "-extensions", "server_ext", "-out", "server.crt", cwd=pki)
        self.ca_cert = pki / "ca.crt"
        self.server_cert = pki / "server.crt"
        self.server_key = pki / "server.key"
        self._pki = pki

    def certificate_for(self, name):
        """(cert, key) from the run's CA for `name` alone: valid and trusted,
        but wrong for every other host."""
        pki = self._pki
        stem = f"only-{name}"
        (pki / f"{stem}.cnf").write_text(
            "[ext]\n"
            "basicConstraints = critical, CA:FALSE\n"
            "keyUsage = critical, digitalSignature\n"
            "extendedKeyUsage = serverAuth\n"
            f"subjectAltName = DNS:{name}\n")
        _run("openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-subj", f"/CN={name}", "-keyout", f"{stem}.key", "-out", f"{stem}.csr", cwd=pki)
        _run("openssl", "x509", "-req", "-in", f"{stem}.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
             "-set_serial", "0x" + secrets.token_hex(8), "-days", "7",
             "-extfile", f"{stem}.cnf", "-extensions", "ext", "-out", f"{stem}.crt", cwd=pki)
        return pki / f"{stem}.crt", pki / f"{stem}.key"

    def unresolvable(self, *names):
        """Takes names out of the hosts file, so looking them up fails, until
        the returned function (also fit for addCleanup) puts them back."""
        self._write_hosts(set(self.host_names) - set(names))
        return lambda: self._write_hosts(self.host_names)

    def _write_hosts(self, host_names):
        # Rewritten in place: the bind mount over /etc/hosts shows this inode.
        names = " ".join(name for name in self.host_names
                         if name in host_names and not _is_address(name))
        with open(self.root / "hosts", "r+") as hosts:
            hosts.truncate()
            hosts.write("127.0.0.1\tlocalhost\n"
                        "::1\tlocalhost ip6-localhost ip6-loopback\n"
                        + (f"127.0.0.1\t{names}\n" if names else ""))

    def _install_names_and_trust(self):
        hosts = self.root / "hosts"
        hosts.touch()
        self._write_hosts(self.host_names)
        bundle = self.root / "ca-certificates.crt"
        system = _BUNDLE.read_bytes()
        bundle.write_bytes(system + (b"" if system.endswith(b"\n") else b"\n")
                           + self.ca_cert.read_bytes())
        # unshare made this mount namespace's propagation private, so these
        # bind mounts are seen by this process tree only.
        _run("mount", "--bind", str(hosts), str(_HOSTS))
        _run("mount", "--bind", str(bundle), str(_BUNDLE))
        for accounts in _ACCOUNTS:
            self._add_ordinary_users(accounts)
        if _XKM_DIR.is_dir():
            keymaps = self.root / "xkb"
            keymaps.mkdir()
            _run("mount", "--bind", str(keymaps), str(_XKM_DIR))
        # Tests side by side take the same display number, each Xvfb
        # reaching its clients through an abstract socket of its own network
        # namespace. A web process in WebKit's sandbox has a network of its
        # own and meets the server only at the socket's path, which must
        # then be this test's.
        x11_sockets = self.root / "x11-unix"
        x11_sockets.mkdir()
        x11_sockets.chmod(0o1777)
        _X11_SOCKETS.mkdir(mode=0o1777, exist_ok=True)
        _run("mount", "--bind", str(x11_sockets), str(_X11_SOCKETS))
        self._install_catalogues()

    def _install_catalogues(self):
        """Shows the build tree's message catalogues where the shell was
        built to look for them (the install prefix's locale folder), with
        nothing else in that prefix changed: a read-only overlay of the
        prefix's folder and one holding a link to the catalogues. Nothing
        under the scratch root is a mount, so removing it removes only
        what the test made."""
        built = os.environ.get("DORVI_E2E_LOCALE_DIR")
        installed = pathlib.Path(os.environ.get("DORVI_E2E_INSTALLED_LOCALE_DIR", ""))
        if not built or not installed.is_absolute() or installed.exists() or not installed.parent.is_dir():
            return
        catalogues = self.root / "catalogues"
        catalogues.mkdir()
        catalogues.chmod(0o755)
        (catalogues / installed.name).symlink_to(built)
        _run("mount", "-t", "overlay", "overlay", "-o", f"lowerdir={catalogues}:{installed.parent}",
             str(installed.parent))

    def _add_ordinary_users(self, accounts):
        """Binds a copy of the account file with the ordinary users added
        over the system's."""
        if not ordinary_users():
            return
        copy = self.root / accounts.name
        text = accounts.read_text()
        lines = [f"dorvi-e2e-{n}:x:{uid}:{uid}:e2e user {n}:/nonexistent:/usr/sbin/nologin"
                 if accounts.name == "passwd" else f"dorvi-e2e-{n}:x:{uid}:"
                 for n, uid in enumerate(ordinary_users(), 1)]
        copy.write_text(text + ("" if text.endswith("\n") else "\n") + "\n".join(lines) + "\n")
        copy.chmod(0o644)
        _run("mount", "--bind", str(copy), str(accounts))


def enter(host_names):
    """Moves the process into its namespaces (once) and sets them up (once)."""
    global _current
    reexec_inside()
    if _current is None:
        _current = Sandbox(host_names)
    elif set(host_names) - set(_current.host_names):
        raise RuntimeError("the sandbox was set up for other host names")
    return _current
