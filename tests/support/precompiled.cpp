// Holds nothing: its library compiles the headers that the tests share, once for all of them.
