// SPDX-License-Identifier: MIT
#include "tlscert.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

namespace standin {

namespace {

// Builds an authority and a server certificate in memory and loads the server pair into a TLS
// server context. The TlsIdentity constructor does this in a fixed order: authority, server
// certificate, context. When a certificate cannot be made or loaded, the context stays null, and
// isValid() reports just that. A later identity can take over an earlier one's authority, so a
// client that trusts that authority's PEM needs no new one. The accessors only read what the
// constructor left.
constexpr long DaySeconds = 24 * 60 * 60;
// Each server certificate of one authority has a serial number of its own.
std::atomic<long> leafSerial{1};

// Freeing drops one reference, not necessarily the object, so two identities can each own a handle
// to the same key or certificate.
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509 *cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// P-256 keys: made in a millisecond, where RSA would take a noticeable part of a test.
Key newKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// The value is in OpenSSL's configuration syntax. "hash" is computed from the subject's public key
// and "keyid:always" copies the signer's key identifier, so the key must be set, and the signer
// complete, before this runs.
bool addExtension(X509 *cert, X509 *signer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, signer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext appends a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// authorityCert and authorityKey null: the certificate signs itself.
Cert newCertificate(EVP_PKEY *key, const char *commonName, long serial, long fromSeconds, long toSeconds,
                    X509 *authorityCert, EVP_PKEY *authorityKey, bool authority, const char *altNames)
{
    Cert cert(X509_new());
    if (!cert || !key)
        return nullptr;
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toSeconds);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Quavel stand-in"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1,
                               -1, 0);
    // The issuer name is copied from the signer's subject. When the certificate signs itself that
    // is its own subject, so the name entries must be in place first.
    X509 *signer = authorityCert ? authorityCert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authorityCert)
        ok = ok && addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Only this branch reads altNames, which is why the authority can pass null for it.
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature")
            && addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth")
            && addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's length, so zero or less is failure.
    if (!ok || X509_sign(cert.get(), authorityKey ? authorityKey : key, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

std::string pemOf(X509 *cert)
{
    BIO *bio = BIO_new(BIO_s_mem());
    std::string pem;
    if (bio && PEM_write_bio_X509(bio, cert) == 1) {
        char *data = nullptr;
        // data points into the BIO's own buffer, so the text is copied out before the BIO is
        // freed.
        const long size = BIO_get_mem_data(bio, &data);
        pem.assign(data, static_cast<std::size_t>(size));
    }
    BIO_free(bio);
    return pem;
}

} // namespace

struct TlsIdentity::Impl {
    Key authorityKey;
    Cert authority;
    Key serverKey;
    Cert server;
    SSL_CTX *context = nullptr;
    bool selfSigned = false;
};

TlsIdentity::TlsIdentity(Certificate kind, const TlsIdentity *sameAuthority) : d(new Impl)
{
    // Valid from an hour ago, so that a clock a little behind still takes it.
    constexpr long From = -60 * 60;
    constexpr long Until = 30 * DaySeconds;
    if (sameAuthority && sameAuthority->d->authority) {
        // Both identities will free these handles, so each takes a reference of its own; without
        // it the second destructor would free them again.
        EVP_PKEY_up_ref(sameAuthority->d->authorityKey.get());
        X509_up_ref(sameAuthority->d->authority.get());
        d->authorityKey.reset(sameAuthority->d->authorityKey.get());
        d->authority.reset(sameAuthority->d->authority.get());
    } else {
        d->authorityKey = newKey();
        d->authority = newCertificate(d->authorityKey.get(), "Quavel stand-in test authority", 1, From, Until,
                                      nullptr, nullptr, true, nullptr);
    }
    d->serverKey = newKey();
    const bool expired = kind == Certificate::Expired;
    const char *names = kind == Certificate::OtherName ? "DNS:elsewhere.invalid" : "IP:127.0.0.1,DNS:localhost";
    const bool selfSigned = kind == Certificate::SelfSigned;
    d->selfSigned = selfSigned;
    // The counter is raised before use, so the first serial is 2 and the authority's 1 is not
    // repeated. An expired certificate runs from 172800 to 86400 seconds before now, the others
    // from 3600 before to 2592000 after.
    d->server = newCertificate(d->serverKey.get(), kind == Certificate::OtherName ? "elsewhere.invalid" : "127.0.0.1",
                               ++leafSerial, expired ? -2 * DaySeconds : From, expired ? -DaySeconds : Until,
                               selfSigned ? nullptr : d->authority.get(),
                               selfSigned ? nullptr : d->authorityKey.get(), false, names);
    if (!d->authority || !d->server)
        return;
    d->context = SSL_CTX_new(TLS_server_method());
    if (!d->context)
        return;
    SSL_CTX_set_min_proto_version(d->context, TLS1_2_VERSION);
    // Writes never wait in the socket (see ConnectionStream::write): a write that does not fit
    // is taken in part, and tried again from where it stopped.
    SSL_CTX_set_mode(d->context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate(d->context, d->server.get()) != 1
        || SSL_CTX_use_PrivateKey(d->context, d->serverKey.get()) != 1) {
        SSL_CTX_free(d->context);
        d->context = nullptr;
    }
}

TlsIdentity::~TlsIdentity()
{
    // Accepts null, and sessions still open hold their own reference to the context.
    SSL_CTX_free(d->context);
}

bool TlsIdentity::isValid() const
{
    return d->context != nullptr;
}

std::string TlsIdentity::authorityPem() const
{
    X509 *trusted = d->selfSigned ? d->server.get() : d->authority.get();
    return trusted ? pemOf(trusted) : std::string();
}

std::string TlsIdentity::certificatePem() const
{
    return d->server ? pemOf(d->server.get()) : std::string();
}

SSL_CTX *TlsIdentity::context() const
{
    return d->context;
}

} // namespace standin
