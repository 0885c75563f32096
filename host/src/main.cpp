#include "lib/start.hpp"

int main(int argc, char** argv) { return korvik::run_app(argc, argv); }
