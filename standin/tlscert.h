// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace standin {

// The certificates a TLS stand-in can show; all but Good must fail a client's check.
enum class Certificate {
    Good,       // signed by the stand-in's authority for 127.0.0.1 and localhost
    OtherName,  // signed by the authority, but for another host name only
    Expired,    // as Good, but its time ended yesterday
    SelfSigned, // signed by its own key, no authority behind it
};

// A test authority and a server certificate signed by it (or by itself), made in memory at
// start; nothing is read from or written to disk unless asked.
class TlsIdentity {
public:
    // sameAuthority: sign with that identity's authority rather than a new one.
    explicit TlsIdentity(Certificate kind, const TlsIdentity *sameAuthority = nullptr);
    ~TlsIdentity();
    TlsIdentity(const TlsIdentity &) = delete;
    TlsIdentity &operator=(const TlsIdentity &) = delete;

    bool isValid() const;
    // PEM of the authority a client should trust; the server certificate itself when self-signed.
    std::string authorityPem() const;
    std::string certificatePem() const;
    // A server context with the certificate and its key; shared by both listeners.
    SSL_CTX *context() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace standin
