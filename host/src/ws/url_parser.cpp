// Boost.URL ships as sources to be compiled once into the program that uses it.
#include <boost/url/src.hpp>
