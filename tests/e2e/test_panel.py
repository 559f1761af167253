"""The product build shows the panel, fetched over https as the top document."""

import unittest

from harness.case import ShellTestCase


def _from_page(name):
    return lambda report: isinstance(report.body, dict) and report.body.get("page") == name


class Panel(ShellTestCase):
    def expected_report(self):
        return {"page": "panel", "top": True, "href": self.settings.panel_url,
                "protocol": "https:"}

    def check_panel_loaded(self, process):
        report = self.wait_for_report(_from_page("panel"), "the panel page", process=process)
        self.assertEqual(report.body, self.expected_report())
        self.assertEqual(report.host, self.settings.panel_host)
        url = self.settings.panel_url_parts()
        target = url.path + (f"?{url.query}" if url.query else "")
        documents = [r for r in self.web.requests
                     if r.method == "GET" and r.host == self.settings.panel_host
                     and r.target == target]
        self.assertTrue(documents, f"no GET {target} on the panel host:\n{self.web.describe()}")
        self.assertEqual({r.scheme for r in documents}, {"https"})

    def test_panel_is_top_document_over_https(self):
        process = self.launch()
        self.main_window(process)
        self.check_panel_loaded(process)

    def test_run_time_variable_changes_nothing(self):
        # The address is a build setting; the environment must not move it.
        elsewhere = f"https://{self.settings.other_host}/elsewhere"
        process = self.launch(env={"DORVI_PANEL_URL": elsewhere})
        self.main_window(process)
        self.check_panel_loaded(process)
        strays = [str(r) for r in self.web.requests if r.host == self.settings.other_host]
        self.assertEqual(strays, [], f"the shell followed DORVI_PANEL_URL={elsewhere}")


if __name__ == "__main__":
    unittest.main()
