# gnuplot -e "data='commands.dat'" bench/plot.gp > bench/results.svg
# The data, one case a line: command, input, bytes, module MB/s, Tcl MB/s.
set terminal svg size 900,540 dynamic font "sans,12" background "white"
set datafile separator "\t"
set title "jvhtml commands beside the Tcl idioms, page text (medians)"
set xlabel "input size (bytes)"
set ylabel "MB/s of input"
set logscale xy
set key left top
set grid
series(command) = sprintf("< grep '^%s\tpage text\t' '%s'", command, data)
plot series("jv_quotehtml") using 3:4 with linespoints lw 2 title "jv\\_quotehtml", \
     series("jv_quotehtml") using 3:5 with linespoints lw 2 title "string map, quoting", \
     series("jv_unquotehtml") using 3:4 with linespoints lw 2 title "jv\\_unquotehtml", \
     series("jv_unquotehtml") using 3:5 with linespoints lw 2 title "string map, decoding"
