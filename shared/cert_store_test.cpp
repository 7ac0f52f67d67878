#include "shared/cert_store.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "shared/cert_file.h"
#include "tests/test_base.h"
#include "tests/test_certificates.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;

const char kClientSubject[] = "CN=Müller Tankstellen GmbH, O=Müller\\, Söhne KG, C=DE";
const char kCaSubject[] = "CN=Velunor Test CA, O=Velunor Test, C=DE";

class CertStoreTest : public ::testing::Test {
 protected:
  using ClientFile = testing::TestCertificates::ClientFile;
  // The project's certificates; the store lands in dir_/certstore.
  void MakeCerts(ClientFile file = ClientFile::kPem) { certs_.emplace(dir_, file); }
  void Shell(const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; }
  static std::string Read(const fs::path& file) { return testing::ReadFile(file); }
  fs::path store() const { return dir_ / "certstore"; }
  fs::path sim() const { return dir_ / "sim"; }

  testing::TempDir tmp_;
  const fs::path& dir_ = tmp_.path();
  std::optional<testing::TestCertificates> certs_;
  const DirectoryCertStore store_{store()};
};

TEST_F(CertStoreTest, ListsStoresSubjectsAndDetailsAsTheScriptWroteThem) {
  MakeCerts();
  EXPECT_EQ(store_.Stores(), (std::vector<std::string>{"MY", "Root"}));

  const StoreListing my = store_.List("MY");
  EXPECT_TRUE(my.problems.empty());
  ASSERT_EQ(Subjects(my), std::vector<std::string>{kClientSubject});
  // The script prints the subject with the openssl tool; both must agree,
  // since the operator copies it from one place to the other.
  EXPECT_EQ(certs_->client_subject, kClientSubject);

  const CertificateEntry& e = my.certificates[0];
  EXPECT_TRUE(e.has_private_key);
  EXPECT_EQ(e.details.issuer, kCaSubject);
  EXPECT_EQ(e.details.version, 3);
  EXPECT_EQ(e.details.serial_number, "1002") << "third certificate of the test CA";
  EXPECT_EQ(e.details.signature_algorithm, "sha256WithRSAEncryption");
  EXPECT_EQ(FormatValidity(e.details.not_before), "01.01.2020 01:00:00") << "local time, TZ Berlin";
  EXPECT_EQ(FormatValidity(e.details.not_after), "01.01.2046 00:59:59");
  EXPECT_EQ(e.details.public_key_algorithm, "rsaEncryption");
  EXPECT_EQ(e.details.public_key_bits, 2048);
  EXPECT_EQ(e.details.public_key.substr(0, 26), "30 82 01 0A 02 82 01 01 00");
  EXPECT_EQ(e.details.public_key.size(), 270u * 3 - 1) << "270 bytes of an RSA-2048 key";

  const StoreListing root = store_.List("Root");
  ASSERT_EQ(Subjects(root), std::vector<std::string>{kCaSubject});
  EXPECT_FALSE(root.certificates[0].has_private_key);
  EXPECT_EQ(root.certificates[0].details.issuer, kCaSubject);
}

TEST_F(CertStoreTest, CredentialsFromPemAndPkcs12BelongTogether) {
  for (const auto& [file, options] :
       {std::pair{ClientFile::kPem, "PEM"}, {ClientFile::kP12, "PKCS#12"}}) {
    fs::remove_all(store());
    MakeCerts(file);
    ASSERT_EQ(Subjects(store_.List("MY")), std::vector<std::string>{kClientSubject}) << options;

    const ClientCredentials c = store_.LoadClientCredentials("MY", kClientSubject);
    ASSERT_TRUE(c.status.ok()) << options << ": " << c.status.message();
    EXPECT_EQ(c.private_key_pem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);

    BIO* cert_bio =
        BIO_new_mem_buf(c.certificate_pem.data(), static_cast<int>(c.certificate_pem.size()));
    BIO* key_bio =
        BIO_new_mem_buf(c.private_key_pem.data(), static_cast<int>(c.private_key_pem.size()));
    certfile::X509Ptr cert(PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr));
    certfile::PkeyPtr key(PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr));
    BIO_free(cert_bio);
    BIO_free(key_bio);
    ASSERT_TRUE(cert && key) << options;
    EXPECT_EQ(certfile::Describe(cert.get()).subject, kClientSubject);
    EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1) << options;
  }
}

TEST_F(CertStoreTest, ChoosesOnlyTheExactSubjectAndExplainsWhatIsMissing) {
  MakeCerts();

  ClientCredentials c = store_.LoadClientCredentials("MY", "CN=Müller Tankstellen GmbH");
  EXPECT_EQ(c.status.code(), kCredentialsNotFound);
  EXPECT_EQ(c.status.message(),
            "no certificate with the subject \"CN=Müller Tankstellen GmbH\" in store \"MY\"");
  EXPECT_TRUE(c.private_key_pem.empty());

  // A certificate picked from another store is not found in MY.
  EXPECT_EQ(store_.LoadClientCredentials("MY", kCaSubject).status.code(), kCredentialsNotFound);

  c = store_.LoadClientCredentials("Privat", kClientSubject);
  EXPECT_EQ(c.status.code(), kCredentialsNotFound);
  EXPECT_EQ(c.status.message(),
            "certificate store \"Privat\" does not exist in " + store().string());

  // A store name never leaves the root.
  fs::create_directories(dir_ / "outside");
  fs::copy_file(store() / "MY" / "client.pem", dir_ / "outside" / "client.pem");
  EXPECT_EQ(store_.LoadClientCredentials("../outside", kClientSubject).status.code(),
            kCredentialsNotFound);
  EXPECT_TRUE(store_.List("../outside").certificates.empty());
  EXPECT_TRUE(store_.List("..").certificates.empty());

  // The CA certificate alone in Root has no key to present.
  c = store_.LoadClientCredentials("Root", kCaSubject);
  EXPECT_EQ(c.status.code(), kCredentialsUnusable);
  EXPECT_EQ(c.status.message(),
            "the certificate \"" + std::string(kCaSubject) + "\" (ca.pem) has no private key");

  // The same subject once without and once with a key: the one with the key is chosen,
  // whatever the file order.
  Shell("openssl x509 -in '" + (store() / "MY" / "client.pem").string() + "' -out '" +
        (store() / "MY" / "a-without-key.pem").string() + "'");
  ASSERT_EQ(store_.List("MY").certificates.size(), 2u);
  const std::optional<CertificateEntry> chosen = store_.Choose("MY", kClientSubject);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->file.filename(), "client.pem");
  EXPECT_TRUE(store_.LoadClientCredentials("MY", kClientSubject).status.ok());
}

// A renewal that becomes valid only next month must not push aside the
// certificate valid today; without any valid one, the best is taken and its
// validity named.
TEST_F(CertStoreTest, TheCertificateValidNowIsChosenBeforeARenewalOfTheFuture) {
  MakeCerts();
  const fs::path my = store() / "MY";
  // Valid from 40 days ahead until long after the current one; expired last year.
  ASSERT_TRUE(certs_->IssueClientCopy("+40d", 9000, 77, "b-renewal.pem"));
  ASSERT_TRUE(certs_->IssueClientCopy("-400d", 30, 78, "c-expired.pem"));
  ASSERT_EQ(store_.List("MY").certificates.size(), 3u);

  std::optional<CertificateEntry> chosen = store_.Choose("MY", kClientSubject);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->file.filename(), "client.pem") << "valid now, though the renewal lasts longer";
  ClientCredentials c = store_.LoadClientCredentials("MY", kClientSubject);
  EXPECT_TRUE(c.status.ok());
  EXPECT_EQ(c.validity_problem, "");

  fs::remove(my / "client.pem");
  c = store_.LoadClientCredentials("MY", kClientSubject);
  EXPECT_TRUE(c.status.ok()) << "none is valid now: the best is taken";
  EXPECT_EQ(
      c.validity_problem.rfind("the client certificate (b-renewal.pem) is not valid before ", 0),
      0u)
      << c.validity_problem;

  fs::remove(my / "b-renewal.pem");
  c = store_.LoadClientCredentials("MY", kClientSubject);
  EXPECT_EQ(c.validity_problem.rfind("the client certificate (c-expired.pem) expired on ", 0), 0u)
      << c.validity_problem;
}

TEST_F(CertStoreTest, DamagedFilesAreReportedAndDoNotHideTheOthers) {
  MakeCerts();
  const fs::path my = store() / "MY";
  std::ofstream(my / "garbage.pem") << "this is no certificate\n";
  // The CA's key beside the server's certificate: they do not belong together.
  Shell("cat '" + (sim() / "server.pem").string() + "' '" + (sim() / "ca-key.pem").string() +
        "' > '" + (my / "mismatch.pem").string() + "'");
  Shell("openssl pkey -in '" + (sim() / "server-key.pem").string() +
        "' -aes128 -passout pass:geheim -out '" + (dir_ / "enc-key.pem").string() + "'");
  Shell("cat '" + (sim() / "server.pem").string() + "' '" + (dir_ / "enc-key.pem").string() +
        "' > '" + (my / "encrypted.pem").string() + "'");
  std::ofstream(my / "notes.txt") << "not a store file\n";
  std::ofstream(my / "broken.p12") << "not pkcs12";

  const StoreListing listing = store_.List("MY");
  EXPECT_EQ(Subjects(listing), std::vector<std::string>{kClientSubject});
  ASSERT_EQ(listing.problems.size(), 4u);
  EXPECT_EQ(listing.problems[0].Text().rfind("broken.p12: not a PKCS#12 file", 0), 0u)
      << listing.problems[0].Text();
  EXPECT_EQ(listing.problems[1].Text(),
            "encrypted.pem: the private key is encrypted; the store takes unencrypted keys only");
  EXPECT_EQ(listing.problems[2].Text(), "garbage.pem: holds no certificate");
  EXPECT_EQ(listing.problems[3].Text(),
            "mismatch.pem: the private key belongs to none of its certificates");
  for (const UnreadableFile& p : listing.problems) {
    EXPECT_EQ(p.reason.find("BEGIN"), std::string::npos) << "no key material in " << p.Text();
    EXPECT_FALSE(p.not_permitted) << p.Text();
  }
  EXPECT_TRUE(store_.LoadClientCredentials("MY", kClientSubject).status.ok());
}

TEST_F(CertStoreTest, TrustedCertificatesAndServerCertificateDetails) {
  MakeCerts();
  const std::string root = store_.TrustedCertificatesPem("Root");
  EXPECT_EQ(root, Read(sim() / "ca.pem"));
  EXPECT_EQ(store_.TrustedCertificatesPem("Nirgendwo"), "");
  EXPECT_EQ(store_.TrustedCertificatesPem("MY").find("PRIVATE KEY"), std::string::npos);

  Shell("openssl x509 -in '" + (sim() / "server.pem").string() + "' -outform DER -out '" +
        (dir_ / "server.der").string() + "'");
  const std::optional<CertificateDetails> d = DescribeCertificateDer(Read(dir_ / "server.der"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->subject, "CN=127.0.0.1, O=Velunor Test, C=DE");
  EXPECT_EQ(d->issuer, kCaSubject);
  EXPECT_FALSE(DescribeCertificateDer("not DER"));
  EXPECT_FALSE(DescribeCertificateDer(""));
}

}  // namespace
}  // namespace velunor
