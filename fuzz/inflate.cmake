# The decoder of stored values' zlib streams, against zlib's inflate. The seed
# corpus in fuzz/corpus/inflate_fuzz/ holds streams made by zlib's deflate
# (Python's zlib module: a memo at level 6, text at level 9 and with the
# fixed, Huffman-only and run-length strategies, short periods, a stored
# block), each after the low 3 bytes of its value's length.
velmorak_add_fuzzer(NAME inflate_fuzz SOURCES inflate_fuzz.cpp LIBS velmorak_database)
