/*
 * Turns sets of GTlsCertificateFlags into text and compares it with the expected names, for single
 * flags, a combination, an unnamed bit and no flag at all.
 */
#include "runtime/window/tls_errors_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dorvi::runtime {
namespace {

struct TlsCase {
  const char* name;
  // A plain unsigned, so that a case can hold combined flags and bits that have no enumerator; the
  // test casts it back.
  unsigned flags;
  std::string text;
};

class TlsErrors : public testing::TestWithParam<TlsCase> {};

TEST_P(TlsErrors, NamesEachFlag) {
  EXPECT_EQ(tls_errors_text(static_cast<GTlsCertificateFlags>(GetParam().flags)), GetParam().text);
}

// Names come in a fixed order, not the order written in the case: expired | unknown-ca reads
// "unknown-ca, expired". A bit without a name is given in decimal, so 0x400 becomes "flag 1024".
INSTANTIATE_TEST_SUITE_P(
    Flags, TlsErrors,
    testing::Values(TlsCase{"unknown_ca", G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown-ca"},
                    TlsCase{"bad_identity", G_TLS_CERTIFICATE_BAD_IDENTITY, "bad-identity"},
                    TlsCase{"not_activated", G_TLS_CERTIFICATE_NOT_ACTIVATED, "not-activated"},
                    TlsCase{"expired", G_TLS_CERTIFICATE_EXPIRED, "expired"},
                    TlsCase{"revoked", G_TLS_CERTIFICATE_REVOKED, "revoked"},
                    TlsCase{"insecure", G_TLS_CERTIFICATE_INSECURE, "insecure"},
                    TlsCase{"generic", G_TLS_CERTIFICATE_GENERIC_ERROR, "generic-error"},
                    TlsCase{"several", G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA,
                            "unknown-ca, expired"},
                    TlsCase{"unknown_flag", G_TLS_CERTIFICATE_BAD_IDENTITY | 0x400u, "bad-identity, flag 1024"},
                    TlsCase{"none", 0, "no error named"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dorvi::runtime
