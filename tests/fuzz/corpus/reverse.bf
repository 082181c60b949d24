Reads a word and prints it backwards

Cell 0 stays zero as the left end marker
>,[>,]         read bytes into cells 1 2 3 and so on until the word ends
<[.<]          walk back printing each byte until the marker
