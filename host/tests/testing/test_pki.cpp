/*
 * Builds a throwaway PKI with OpenSSL. make_server_identity generates two P-256 keys and
 * self-signs a CA certificate with the first. It then issues a server certificate for the given
 * DNS names, signs it with the CA key, and returns all three as PEM text. The helpers in the
 * anonymous namespace share the Free deleter for ownership, and use check to turn a failed step
 * into an exception. write_temp_file stores such text in one per-process directory so TLS code can
 * load it from a path.
 */
#include "testing/test_pki.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace korvik::ws::testing {
namespace {

// One deleter for three OpenSSL types; overload resolution picks the matching free function for
// each unique_ptr.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Passing issuer and subject lets values such as hash and keyid:always be computed from the
  // certificates' keys.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so the local extension is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert new_certificate(EVP_PKEY* key, const std::string& common_name, long serial) {
  Cert cert(X509_new());
  // Version numbers are zero-based: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from one hour before now to 24 hours after.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return cert;
}

std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, Free> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

ServerIdentity make_server_identity(const std::vector<std::string>& dns_names) {
  // Shared across calls so serials differ within the process: the first call uses 1 for the CA and
  // 2 for the server, the next call 3 and 4.
  static long serial = 1;
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "key generation");

  Cert ca = new_certificate(ca_key.get(), "Korvik Test CA", serial++);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "CA signature");

  Cert server = new_certificate(server_key.get(), dns_names.empty() ? "server" : dns_names.front(), serial++);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  std::string alt_names;
  // For {a.test, b.test} this builds DNS:a.test,DNS:b.test.
  for (const auto& name : dns_names) alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + name;
  add_extension(server.get(), ca.get(), NID_subject_alt_name, alt_names.c_str());
  add_extension(server.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

  return {pem_of(ca.get()), pem_of(server.get()), pem_of(server_key.get())};
}

std::string write_temp_file(const std::string& name, const std::string& text) {
  // One private directory per test binary, removed when the binary exits.
  struct TempDir {
    std::string path;
    TempDir() {
      char pattern[] = "/tmp/korvik-ws-test-XXXXXX";
      const char* made = ::mkdtemp(pattern);
      check(made != nullptr, "temporary directory");
      path = made;
    }
    ~TempDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Created on the first call and reused by later ones. Its destructor removes the whole tree at
  // exit, and a repeated name truncates the earlier file.
  static TempDir dir;
  std::string path = dir.path + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

}  // namespace korvik::ws::testing
