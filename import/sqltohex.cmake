# Writes the hexadecimal text form of one SQL script (two digits per byte), the form in which the
# program keeps its scripts. Called as: cmake -DINPUT=<file.sql> -DOUTPUT=<file> -P sqltohex.cmake
file(READ "${INPUT}" content HEX)
file(WRITE "${OUTPUT}.tmp" "${content}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
