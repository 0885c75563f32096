#pragma once
// Certificates made at test time: a private CA and a server certificate it signs, as PEM text.
#include <string>
#include <vector>

namespace korvik::ws::testing {

struct ServerIdentity {
  std::string ca_pem;    // the CA that signed the certificate
  std::string cert_pem;  // server certificate for the given DNS names
  std::string key_pem;   // its private key
};

// A fresh CA and a certificate for `dns_names` (subjectAltName DNS entries) signed by it.
ServerIdentity make_server_identity(const std::vector<std::string>& dns_names);

// Writes `text` to a new file in a private temporary directory and returns its path.
std::string write_temp_file(const std::string& name, const std::string& text);

}  // namespace korvik::ws::testing
