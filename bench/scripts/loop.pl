# Integer arithmetic in a loop inside a procedure.
use strict; use warnings;
sub work {
    my ($n) = @_;
    my $sum = 0;
    for (my $i = 0; $i < $n; $i++) {
        my $j = $i % 1000;
        $sum = ($sum + $j * $j + ($i % 7) * 3) % 1000003;
    }
    return $sum;
}
print work(5000000), "\n";
