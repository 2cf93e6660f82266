# Turns a window's design text into a source file that holds it as a
# character array: cmake -DIN=x.form -DOUT=x_form.cpp -DSYMBOL=xDesign -P
file(READ "${IN}" text)
string(FIND "${text}" ")design\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the text )design\" that ends the embedded design")
endif()
file(WRITE "${OUT}.new"
  "// Generated from ${IN}: the design as the window reads it.\n"
  "extern const char ${SYMBOL}[];\n"
  "const char ${SYMBOL}[] = R\"design(${text})design\";\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
