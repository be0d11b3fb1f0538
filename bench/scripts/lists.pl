# List building with pseudo-random integers, sorting it and reading it back.
use strict; use warnings;
sub work {
    my ($n) = @_;
    my $x = 1;
    my @values;
    for (my $i = 0; $i < $n; $i++) {
        $x = ($x * 75 + 74) % 65537;
        push @values, $x;
    }
    my @sorted = sort { $a <=> $b } @values;
    my @words = sort @values[0 .. int($n / 4)];
    my $sum = 0;
    foreach my $v (@sorted) {
        $sum = ($sum * 31 + $v) % 1000003;
    }
    return scalar(@sorted) . " $sorted[0] $sorted[-1] $words[0] $sum";
}
print work(300000), "\n";
