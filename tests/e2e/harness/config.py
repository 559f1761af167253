"""What the tests are told about the build under test.

CTest passes these in the environment so that the build settings live only
in the CMake cache; a run by hand sets them the same way (see README.md).
"""

import dataclasses
import os
import pathlib
import urllib.parse


def _required(name):
    value = os.environ.get(name)
    if value is None:
        raise RuntimeError(f"{name} is not set; run the end-to-end tests through CTest "
                           f"or set it as tests/e2e/README.md shows")
    return value


@dataclasses.dataclass(frozen=True)
class Settings:
    shell: pathlib.Path          # the product executable
    panel_host: str
    service_domain: str
    panel_url: str               # the address the product build shows
    variants: str                # folder holding one build folder per variant, or ""

    @property
    def other_host(self):
        """A second subdomain of the service domain, for pages that are not the panel."""
        return f"other.{self.service_domain}"

    @property
    def foreign_host(self):
        return "foreign.example"

    @property
    def lookalike_host(self):
        """A foreign host whose name merely contains the service domain."""
        return f"{self.service_domain}.{self.foreign_host}"

    def host_roles(self):
        """Test host name -> the folder under pages/ that it serves."""
        return {
            self.panel_host: "panel",
            self.other_host: "other",
            self.service_domain: "domain",
            self.foreign_host: "foreign",
            self.lookalike_host: "lookalike",
            "localhost": "local",
            "127.0.0.1": "local",
        }

    def variant_shell(self, name):
        if not self.variants:
            raise RuntimeError("DORVI_E2E_VARIANTS is not set; run the end-to-end tests through CTest")
        return pathlib.Path(self.variants) / name / "dorvi-videoedit"

    def panel_url_parts(self):
        return urllib.parse.urlsplit(self.panel_url)


def load():
    return Settings(
        shell=pathlib.Path(_required("DORVI_E2E_SHELL")),
        panel_host=_required("DORVI_E2E_PANEL_HOST"),
        service_domain=_required("DORVI_E2E_SERVICE_DOMAIN"),
        panel_url=_required("DORVI_E2E_PANEL_URL"),
        variants=os.environ.get("DORVI_E2E_VARIANTS", ""),
    )
