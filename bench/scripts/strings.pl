# String building by appending, then splitting and measuring the pieces.
use strict; use warnings;
sub work {
    my ($n) = @_;
    my $text = "";
    for (my $i = 0; $i < $n; $i++) {
        $text .= "item" . $i . ",";
    }
    my $total = 0;
    foreach my $piece (split(/,/, $text, -1)) {
        $total += length($piece);
    }
    return length($text) . " " . $total;
}
print work(300000), "\n";
