Prints Hello World! and a newline

Cell 1 counts eight rounds; each round cell 2 counts four and adds to
cells 3 to 6 the steps 2 3 3 1 then cells 3 4 and 6 get one more and
cell 5 one less (cell 7 gets one) so the tape ends near the letters
++++++++[>++++[>++>+++>+++>+<<<<-]>+>+>->>+[<]<-]

>>.            H
>---.          e
+++++++..      ll
+++.           o
>>.            space
<-.            W
<.             o
+++.           r
------.        l
--------.      d
>>+.           !
>++.           newline
