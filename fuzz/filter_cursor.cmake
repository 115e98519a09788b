# The filter language through the table cursor: Filter, FilterOptions and
# Filtered set from the input, the passing records walked, FindFirst,
# FindNext and FindLast run. Seeds in fuzz/corpus/filter_cursor_fuzz/ (first
# byte: the options); the tokens are those of fuzz/filter.dict. Run longer
# with
#   build/fuzz/fuzz/filter_cursor_fuzz -dict=fuzz/filter.dict -max_total_time=600 fuzz/corpus/filter_cursor_fuzz
velmorak_add_fuzzer(NAME filter_cursor_fuzz SOURCES filter_cursor_fuzz.cpp LIBS velmorak_database velmorak_zvdb_creator)
