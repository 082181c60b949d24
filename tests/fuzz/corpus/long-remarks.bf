++++[>Remarks run long in real programs: a paragraph of prose with Capitals and digits 0123456789 and marks such as ; : ? / * = ( ) that are no commands
++Remarks run long in real programs: a [>Remarks run long in real programs: a paragraph of prose with Capitals and digits 0123456789 and marks such as ; : ? / * = ( ) that are no commands
Remarks run long in real programs: a paragraph of prose with Capitals and digits 0123456789 and marks such as ; : ? / * = ( ) that are no commands
+<-]Remarks run long in real programs: a paragraph of prose with Capitals <-]Remarks run long in real programs: a paragraph of prose with Capitals and digits 0123456789 and marks such as ; : ? / * = ( ) tha>>Remarks run long.Remarks run long 
