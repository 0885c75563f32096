// Boost.URL ships as sources to be compiled once into the program that uses it.
// It stays beside our WHATWG parser: the handshake sends the endpoint's authority and target as configured,
// which the WHATWG parser would rewrite (default port dropped, host and path re-encoded).
#include <boost/url/src.hpp>
