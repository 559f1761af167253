"""What a user's system gets: the desktop entry and the AppStream metainfo
merged with the catalogues, a staged `cmake --install` and the Debian package
built from this build folder.

CTest passes the build in the environment (see CMakeLists.txt beside this
file); each test method is one CTest test."""

import gettext
import gzip
import io
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE = pathlib.Path(__file__).resolve().parents[2]
IDENTITY = json.loads((SOURCE / "config" / "app.json").read_text(encoding="utf-8"))["identity"]
APP_ID = IDENTITY["identifier"]
PACKAGE = "dorvi-videoedit"
LANGUAGES = [line.strip() for line in (SOURCE / "po" / "LINGUAS").read_text(encoding="utf-8").splitlines()
             if line.strip() and not line.startswith("#")]
ICON_SIZES = (32, 48, 128, 256, 512)
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# What H.264/AAC playback and WebKit's video sink need on Debian 12.
MEDIA_PLUGINS = ("gstreamer1.0-libav", "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-bad",
                 "gstreamer1.0-gl")


def setting(name):
    value = os.environ.get(name)
    if value is None:
        raise RuntimeError(f"{name} is not set; run these tests through CTest")
    return value


def desktop_entry():
    """The desktop entry as the build merged it with the catalogues."""
    return pathlib.Path(setting("DORVI_PKG_BUILD")) / "data" / f"{APP_ID}.desktop"


def metainfo():
    return pathlib.Path(setting("DORVI_PKG_BUILD")) / "data" / f"{APP_ID}.metainfo.xml"


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=600, **kwargs)


def cpack_into(build, out):
    """Packages the build folder named by the setting build into a fresh folder
    named by out; gives the folder and the finished run."""
    folder = pathlib.Path(setting(out))
    shutil.rmtree(folder, ignore_errors=True)
    done = run([setting("DORVI_PKG_CPACK"), "--config",
                str(pathlib.Path(setting(build)) / "CPackConfig.cmake"), "-B", str(folder)])
    return folder, done


def installed_files():
    """Every file an install holds, relative to the root of the system."""
    files = {f"usr/bin/{PACKAGE}",
             f"usr/share/applications/{APP_ID}.desktop",
             f"usr/share/metainfo/{APP_ID}.metainfo.xml"}
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}
    files |= {f"usr/share/doc/{PACKAGE}/copyright", f"usr/share/doc/{PACKAGE}/changelog.gz",
              f"usr/share/man/man1/{PACKAGE}.1.gz"}
    files |= {f"usr/share/locale/{lang}/LC_MESSAGES/{PACKAGE}.mo" for lang in LANGUAGES}
    return files


def desktop_entry_keys(path):
    """The keys of the [Desktop Entry] group, values as written."""
    keys, group = {}, None
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]":
            key, _, value = line.partition("=")
            keys[key.strip()] = value.strip()
    return keys


def untranslated_texts(root):
    """What the desktop shows of an installed system in each language of
    po/LINGUAS that is not what its own catalogue, installed beside, says:
    the desktop entry's translatable keys and the metainfo's name, summary
    and paragraphs, each as the catalogue's translation of the English one."""
    root = pathlib.Path(root)
    entry = desktop_entry_keys(root / f"usr/share/applications/{APP_ID}.desktop")
    component = ET.parse(root / f"usr/share/metainfo/{APP_ID}.metainfo.xml").getroot()

    def texts(tag, lang):
        return [" ".join(element.text.split()) for element in component.findall(tag)
                if element.get(XML_LANG) == lang]
    wrong = []
    for lang in LANGUAGES:
        with open(root / f"usr/share/locale/{lang}/LC_MESSAGES/{PACKAGE}.mo", "rb") as mo:
            catalogue = gettext.GNUTranslations(mo)
        for key in ("Name", "GenericName", "Comment", "Keywords"):
            want = catalogue.gettext(entry[key])
            if want == entry[key] or entry.get(f"{key}[{lang}]") != want:
                wrong.append(f"{key}[{lang}]={entry.get(f'{key}[{lang}]')!r}, catalogue {want!r}")
        for tag in ("name", "summary", "description/p"):
            want = [catalogue.gettext(text) for text in texts(tag, None)]
            if want == texts(tag, None) or texts(tag, lang) != want:
                wrong.append(f"<{tag} xml:lang={lang}> {texts(tag, lang)!r}, catalogue {want!r}")
    return wrong


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
    return struct.unpack(">II", data[16:24])


def lintian_findings(deb, *options):
    """Lintian's errors and warnings about a package, and with options such as
    --pedantic and --display-info every tag about hardening; other notes are
    left out, as are lines about running as root."""
    done = run(["lintian", "--no-tag-display-limit", *options, str(deb)])
    lines = (done.stdout + done.stderr).splitlines()
    return [line for line in lines if line.startswith(("E:", "W:")) or re.match(r"\w: \S+: hardening-", line)]


def elf_hardening(program):
    """Which protections an executable carries, read with readelf."""
    def readelf(*options):
        return run(["readelf", "-W", *options, str(program)], check=True).stdout
    dynamic, segments, symbols = readelf("-d"), readelf("-l"), readelf("--dyn-syms")
    flags_1 = re.search(r"\(FLAGS_1\)\s+Flags:(.*)", dynamic)
    flags_1 = flags_1.group(1).split() if flags_1 else []
    return {
        "RELRO": "GNU_RELRO" in segments,
        "BIND_NOW": bool(re.search(r"\(BIND_NOW\)|\(FLAGS\)\s+.*\bBIND_NOW\b", dynamic)) or "NOW" in flags_1,
        "PIE": bool(re.search(r"Elf file type is DYN", segments)) and "PIE" in flags_1,
        "stack protector": "__stack_chk_fail" in symbols,
        "fortified functions": bool(re.search(r"\b__\w+_chk@", symbols)),
    }


def architecture():
    return run(["dpkg", "--print-architecture"], check=True).stdout.strip()


def deb_path():
    name = f"{PACKAGE}_{setting('DORVI_PKG_VERSION')}_{architecture()}.deb"
    return pathlib.Path(setting("DORVI_PKG_DEB_DIR")) / name


def package_names(relation_field):
    """The package names in a Depends-style field, alternatives included."""
    names = set()
    for relation in relation_field.split(","):
        for alternative in relation.split("|"):
            names.add(re.split(r"[\s(:\[]", alternative.strip(), maxsplit=1)[0])
    names.discard("")
    return names


class DesktopEntry(unittest.TestCase):
    # Lines that only say the validator predates the entry's format 1.5.
    PRE_1_5 = (
        'error: value "1.5" for key "Version" in group "Desktop Entry" is not a known version',
        'error: file contains key "SingleMainWindow" in group "Desktop Entry", '
        'but keys extending the format should start with "X-"',
    )

    def test_validates(self):
        known = run(["desktop-file-validate", "--help"]).stdout
        match = re.search(r"Desktop Entry \w+ (\d+)\.(\d+)", known)
        self.assertIsNotNone(match, f"desktop-file-validate --help names no version:\n{known}")
        done = subprocess.run(["desktop-file-validate", str(desktop_entry())], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        lines = [line.removeprefix(f"{desktop_entry()}: ") for line in done.stdout.splitlines()]
        if (int(match[1]), int(match[2])) < (1, 5):
            lines = [line for line in lines if line not in self.PRE_1_5]
            # What such a validator cannot check of the 1.5 key, checked here.
            self.assertIn(desktop_entry_keys(desktop_entry()).get("SingleMainWindow"),
                          ("true", "false"))
        else:
            self.assertEqual(done.returncode, 0, done.stdout)
        # Warnings and hints count too: each names something a desktop may misread.
        self.assertEqual(lines, [])


class Metainfo(unittest.TestCase):
    def test_validates(self):
        done = run(["appstreamcli", "validate", "--no-net", "--pedantic", str(metainfo())])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_agrees_with_build(self):
        root = ET.parse(metainfo()).getroot()
        entry = desktop_entry_keys(desktop_entry())
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.findtext("launchable[@type='desktop-id']"), desktop_entry().name)
        self.assertEqual(root.findtext("provides/binary"), PACKAGE)
        self.assertEqual(entry.get("Exec"), PACKAGE)
        self.assertEqual(entry.get("Icon"), APP_ID)
        names = {name.get(XML_LANG): name.text for name in root.findall("name")}
        self.assertEqual(names, {None: IDENTITY["productName"], "fa": entry.get("Name[fa]")})
        self.assertEqual(entry.get("Name"), IDENTITY["productName"])
        # The newest release comes first; a version bump needs a release entry.
        newest = root.find("releases/release")
        self.assertIsNotNone(newest, "no release")
        self.assertEqual(newest.get("version"), setting("DORVI_PKG_VERSION"))
        self.assertEqual(IDENTITY["version"], setting("DORVI_PKG_VERSION"))


class Catalogues(unittest.TestCase):
    def test_desktop_strings_translated(self):
        # Every string xgettext takes from the templates, translated (not
        # fuzzy) in each language, and each catalogue well-formed.
        self.assertIn("fa", LANGUAGES)
        template = pathlib.Path(setting("DORVI_PKG_BUILD")) / "po" / "desktop.pot"
        for lang in LANGUAGES:
            catalogue = SOURCE / "po" / f"{lang}.po"
            done = run(["msgcmp", str(catalogue), str(template)])
            self.assertEqual(done.returncode, 0, done.stderr)
            done = run(["msgfmt", "--check", "-o", os.devnull, str(catalogue)])
            self.assertEqual(done.returncode, 0, done.stderr)


def files_under(root):
    return {str(path.relative_to(root)) for path in pathlib.Path(root).rglob("*")
            if not path.is_dir()}


class StagedInstall(unittest.TestCase):
    def test_files(self):
        with tempfile.TemporaryDirectory() as stage:
            done = run([setting("DORVI_PKG_CMAKE"), "--install", setting("DORVI_PKG_BUILD"),
                        "--prefix", "/usr"], env=dict(os.environ, DESTDIR=stage))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            root = pathlib.Path(stage)
            self.assertEqual(files_under(root), installed_files())
            self.assertEqual((root / f"usr/bin/{PACKAGE}").read_bytes(),
                             pathlib.Path(setting("DORVI_PKG_SHELL")).read_bytes(),
                             "the installed program is not the product build")
            for source in (desktop_entry(), metainfo()):
                installed = next(root.glob(f"usr/share/*/{source.name}"))
                self.assertEqual(installed.read_bytes(), source.read_bytes(), source.name)
            for n in ICON_SIZES:
                icon = root / f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"
                self.assertEqual(png_size(icon.read_bytes()), (n, n), str(icon))
            self.assertEqual(untranslated_texts(root), [])
            self.check_documents(root)

    def check_documents(self, root):
        doc = root / f"usr/share/doc/{PACKAGE}"
        copyright_text = (doc / "copyright").read_text(encoding="utf-8")
        for author in IDENTITY["authors"]:
            self.assertRegex(copyright_text, rf"(?m)^Copyright \(C\) \d{{4}}.*\b{re.escape(author)}\b")
        # The newest entry comes first; a version bump needs a changelog entry.
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode("utf-8")
        self.assertRegex(changelog.splitlines()[0],
                         rf"^{PACKAGE} \({re.escape(setting('DORVI_PKG_VERSION'))}\) ")
        manual = gzip.decompress((root / f"usr/share/man/man1/{PACKAGE}.1.gz").read_bytes())
        self.assertRegex(manual.decode("utf-8"), rf"(?m)^\.TH {PACKAGE.upper()} 1 ")


class Deb(unittest.TestCase):
    def test_build(self):
        out, done = cpack_into("DORVI_PKG_BUILD", "DORVI_PKG_DEB_DIR")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(sorted(p.name for p in out.glob("*.deb")), [deb_path().name])

    def control(self):
        done = run(["dpkg-deb", "-f", str(deb_path())])
        self.assertEqual(done.returncode, 0, done.stderr)
        fields, key = {}, None
        for line in done.stdout.splitlines():
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line.strip()
            else:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        return fields

    def test_control_fields(self):
        fields = self.control()
        self.assertEqual(fields.get("Package"), PACKAGE)
        self.assertEqual(fields.get("Version"), setting("DORVI_PKG_VERSION"))
        self.assertEqual(fields.get("Architecture"), architecture())
        self.assertEqual(fields.get("Maintainer"), "Dorvi <desktop@dorvi.io>")
        summary, _, long_text = fields.get("Description", "").partition("\n")
        self.assertEqual(summary, IDENTITY["description"])
        self.assertTrue(long_text, "no long description")
        self.assertNotIn("CPack", long_text, "CPack's template stands in for the description")
        depends = package_names(fields.get("Depends", ""))
        for library in ("libwebkit2gtk-4.1-", "libgtk-3-"):
            self.assertTrue(any(name.startswith(library) for name in depends),
                            f"Depends has no {library}*: {fields.get('Depends')}")
        self.assertEqual(package_names(fields.get("Recommends", "")),
                         {"speech-dispatcher", "xdg-utils", *MEDIA_PLUGINS})

    def test_contents(self):
        done = run(["dpkg-deb", "-c", str(deb_path())])
        self.assertEqual(done.returncode, 0, done.stderr)
        files, wrong = set(), []
        for line in done.stdout.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            path = path.removeprefix("./")
            program = path == f"usr/bin/{PACKAGE}"
            want = "drwxr-xr-x" if path.endswith("/") else "-rwxr-xr-x" if program else "-rw-r--r--"
            if (mode, owner) != (want, "root/root"):
                wrong.append(line)
            if not path.endswith("/"):
                files.add(path)
        self.assertEqual(files, installed_files())
        self.assertEqual(wrong, [], "modes or owners a system should not get")

        with tempfile.TemporaryDirectory() as scratch:
            tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb_path())],
                                 capture_output=True, timeout=600, check=True).stdout
            with tarfile.open(fileobj=io.BytesIO(tar), mode="r|") as archive:
                archive.extractall(scratch)
            self.assertEqual(untranslated_texts(scratch), [])
            program = pathlib.Path(scratch) / "usr/bin" / PACKAGE
            kind = run(["file", "-b", str(program)], check=True).stdout
            self.assertRegex(kind, r"\bELF\b.*, stripped", "the packaged program keeps its symbols")

    def test_lintian(self):
        self.assertEqual(lintian_findings(deb_path()), [])


class ReleaseDeb(unittest.TestCase):
    """The package of a release build that shows the built-in page (the
    e2e test test_package runs its program)."""

    def deb(self):
        return pathlib.Path(setting("DORVI_PKG_RELEASE_DEB_DIR")) / deb_path().name

    def test_build(self):
        out, done = cpack_into("DORVI_PKG_RELEASE_BUILD", "DORVI_PKG_RELEASE_DEB_DIR")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(self.deb().is_file(), sorted(p.name for p in out.iterdir()))

    def test_lintian(self):
        self.assertEqual(lintian_findings(self.deb(), "--pedantic", "--display-info"), [])

    def test_translated(self):
        with tempfile.TemporaryDirectory() as scratch:
            done = run(["dpkg-deb", "-x", str(self.deb()), scratch])
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(untranslated_texts(scratch), [])

    def test_hardened(self):
        program = pathlib.Path(setting("DORVI_PKG_RELEASE_BUILD")) / PACKAGE
        missing = [name for name, present in elf_hardening(program).items() if not present]
        self.assertEqual(missing, [], f"{program} lacks these protections")


if __name__ == "__main__":
    unittest.main()
